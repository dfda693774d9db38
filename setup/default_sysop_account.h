// The sysop's ready-made account: users.dat with the account as records 0 and 1, and
// users.idx with its index entry as entries 0 and 1.
#pragma once

#include <string>

#include "records/user.h"

namespace morvane::setup {

records::UserRecord DefaultSysopAccount(const std::string& password);
records::UserIndexRecord DefaultSysopIndexEntry();

void WriteUserFile(const std::string& password);
void WriteUserIndexFile();

}  // namespace morvane::setup
