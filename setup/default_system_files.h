// The installer's smaller system files with their defaults: comm.dat, network.dat,
// automail.dat, zlog.dat, events.dat, laston.dat, misc.ext and sysop.ext. Each is
// written under its bare name into the current directory, automail.dat as DataPath
// followed by its name.
#pragma once

#include <string>

#include "setup/install_state.h"
#include "setup/system_records.h"

namespace morvane::setup {

void WriteCommFile();
// Builds state.network from BbsName and BbsPhone of state.mainConfig and writes it.
void WriteNetworkFile(InstallState& state);
void WriteAutoMailFile(const InstallState& state);
void WriteActivityFile();
void WriteEventsFile();
void WriteCallerHistoryFile();
void WriteExtDescriptionFiles();

// The record of network.dat for a board's name and phone number.
NetworkRecord DefaultNetworkRecord(const std::string& bbsName, const std::string& bbsPhone);

}  // namespace morvane::setup
