// The catalogue's password files: SETUP moves files by name, and a user file or main
// configuration it moves must get no rights for others, whatever the case of its name.
#include "records/board_files.h"

#include <gtest/gtest.h>

#include <string>

#include "records/file_board.h"
#include "records/file_directory.h"
#include "records/message_board.h"
#include "records/string_table.h"
#include "records/system_files.h"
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

// A field whose name says it holds a password or a folder carries that role in its
// table, where show, load and check read it: a new password field left plain would be
// shown on the screen.
TEST(BoardFiles, FieldsNamedForPasswordsAndFoldersCarryTheirRole) {
  const Layout* const layouts[] = {
      &LayoutOf<MainConfigRecord>::value,
      &LayoutOf<UserRecord>::value,
      &LayoutOf<UserIndexRecord>::value,
      &LayoutOf<MessageBoardRecord>::value,
      &LayoutOf<FileBoardRecord>::value,
      &LayoutOf<FileDirectoryRecord>::value,
      &LayoutOf<StringTableRecord>::value,
      &LayoutOf<ConferenceNamesRecord>::value,
      &LayoutOf<CommRecord>::value,
      &LayoutOf<NetworkRecord>::value,
      &LayoutOf<AutoMailRecord>::value,
      &LayoutOf<EventsRecord>::value,
      &LayoutOf<LastOnRecord>::value,
      &LayoutOf<ExtDescriptionRecord>::value,
      &LayoutOf<ActivityRecord>::value,
      &LayoutOf<RenegadeConfigRecord>::value,
      &LayoutOf<RenegadeUserRecord>::value,
      &LayoutOf<RenegadeUserIndexRecord>::value,
      &LayoutOf<RenegadeNetworkRecord>::value,
      &LayoutOf<RenegadeMessageBaseRecord>::value,
      &LayoutOf<RenegadeFileBaseRecord>::value,
  };
  int passwords = 0, paths = 0;
  for (const Layout* layout : layouts) {
    for (const Field& f : layout->fields) {
      SCOPED_TRACE(std::string(layout->name) + "." + std::string(f.name));
      const bool password = f.name.find("Password") != std::string_view::npos;
      const bool path = f.name.find("Path") != std::string_view::npos;
      EXPECT_EQ(f.role == FieldRole::kPassword, password);
      EXPECT_EQ(f.role == FieldRole::kPath, path);
      passwords += f.role == FieldRole::kPassword;
      paths += f.role == FieldRole::kPath;
    }
  }
  // SysopPassword, Password878, SystemPassword, the user's and Renegade's user's.
  EXPECT_EQ(passwords, 5);
  EXPECT_EQ(paths, 20);
}

}  // namespace
}  // namespace morvane::records
