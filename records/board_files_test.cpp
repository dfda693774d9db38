// The catalogue's password files: SETUP moves files by name, and a user file or main
// configuration it moves must get no rights for others, whatever the case of its name.
#include "records/board_files.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/table_cases.h"

namespace morvane::records {
namespace {

using testsupport::TestCase;

TEST(BoardFiles, TheFilesOfPasswordsAreKnownByNameWithoutRegardToCase) {
  const TestCase<std::string, host::Secrecy> cases[] = {
      {"USERS.DAT", host::Secrecy::kSecret},   {"users.dat", host::Secrecy::kSecret},
      {"Morvane.Dat", host::Secrecy::kSecret}, {"USERS.IDX", host::Secrecy::kPlain},
      {"MBOARDS.DAT", host::Secrecy::kPlain},  {"USERS.DA", host::Secrecy::kPlain},
      {"XUSERS.DAT", host::Secrecy::kPlain},
  };
  testsupport::ExpectResultsMatch(cases, SecrecyOfBoardFile);
}

}  // namespace
}  // namespace morvane::records
