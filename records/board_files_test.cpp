// The catalogue of board files: the files of passwords known by name (SETUP moves files
// by name, and a user file or main configuration it moves must get no rights for
// others, whatever the case of its name), the roles of the fields, and the names the
// programs spell their own way checked against it.
#include "records/board_files.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
      {"USERS.DAT", host::Secrecy::kSecret},
      {"users.dat", host::Secrecy::kSecret},
      {"Morvane.Dat", host::Secrecy::kSecret},
      {"USERS.IDX", host::Secrecy::kPlain},
      {"MBOARDS.DAT", host::Secrecy::kPlain},
      {"USERS.DA", host::Secrecy::kPlain},
      {"XUSERS.DAT", host::Secrecy::kPlain},
      // R2M's converted user file holds the converted accounts' passwords.
      {"users.mvd", host::Secrecy::kSecret},
      {"USERS.NEX", host::Secrecy::kPlain},
      {"RENEGADE.DAT", host::Secrecy::kPlain},
      {"SYSOP.DIR", host::Secrecy::kPlain},
      {"MAIN.MNU", host::Secrecy::kPlain},
  };
  testsupport::ExpectResultsMatch(cases, SecrecyOfBoardFile);
}

// A field whose name says it holds a password or a folder carries that role in its
// table, where show, load and check read it: a new password field left plain would be
// shown on the screen. Every file of records of the catalogue is looked at.
TEST(BoardFiles, FieldsNamedForPasswordsAndFoldersCarryTheirRole) {
  int passwords = 0, paths = 0;
  for (const BoardFile& file : kRecordFiles) {
    const Layout* layout = file.layout;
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

// The files a program here makes or replaces with no rights for others: those whose
// records hold a password.
TEST(BoardFiles, TheFilesOfPasswordsAreTheConfigurationAndTheUserFiles) {
  std::vector<std::string_view> secret;
  for (const BoardFile& file : kBoardFiles) {
    if (file.secrecy == host::Secrecy::kSecret) secret.push_back(file.id);
  }
  EXPECT_EQ(secret, (std::vector<std::string_view>{"main-config", "users", "renegade-users"}));
  EXPECT_EQ(kSecrecyOf<UserRecord>, host::Secrecy::kSecret);
  EXPECT_EQ(kSecrecyOf<UserIndexRecord>, host::Secrecy::kPlain);
  EXPECT_EQ(kSecrecyOf<RenegadeUserRecord>, host::Secrecy::kSecret);
}

// The fields a new account made like another starts blank (with the password): the
// person's own particulars, in both user records.
TEST(BoardFiles, ThePersonalFieldsOfAUserRecordAreMarked) {
  const std::vector<std::string_view> expected = {
      "RealName", "PhoneNumber",  "BirthDate",  "StreetAddress", "CityState",
      "ZipCode",  "ComputerType", "Occupation", "Reference",     "Gender"};
  for (const Layout* layout :
       {&LayoutOf<UserRecord>::value, &LayoutOf<RenegadeUserRecord>::value}) {
    SCOPED_TRACE(std::string(layout->name));
    std::vector<std::string_view> personal;
    for (const Field& f : layout->fields) {
      if (f.role == FieldRole::kPersonal) personal.push_back(f.name);
    }
    EXPECT_EQ(personal, expected);
  }
}

// The catalogue's own match of a name against its patterns (used at compile time to
// check a program's spelling of a name) agrees with the host's, which the programs
// find files by.
TEST(BoardFiles, ThePatternMatchAgreesWithTheHosts) {
  const TestCase<std::pair<std::string, std::string>, bool> cases[] = {
      {{"*.DIR", "sysop.dir"}, true},     {{"*.DIR", "SYSOP.DIRX"}, false},
      {{"*.DIR", ".DIR"}, true},          {{"*.DIR", "SYSOP.EXT"}, false},
      {{"*.EXT", "misc.ext"}, true},      {{"*.MNU", "MAIN"}, false},
      {{"USERS.DAT", "Users.Dat"}, true}, {{"USERS.DAT", "USERS.DAT2"}, false},
      {{"USERS.DAT", "USERS.DA"}, false}, {{"STRING?.DAT", "STRING7.DAT"}, true},
  };
  testsupport::ForEachCase(cases, [](const auto& input, bool expected) {
    EXPECT_EQ(catalogue::Matches(input.first, input.second), expected);
    EXPECT_EQ(host::MatchesDosPattern(input.first, input.second), expected);
  });
}

TEST(BoardFiles, AProgramsSpellingOfANameIsOneTheCatalogueGives) {
  EXPECT_TRUE(NamesFileOf<UserRecord>("users.dat"));
  EXPECT_TRUE(NamesFileOf<UserRecord>("USERS.MVD"));
  EXPECT_FALSE(NamesFileOf<UserRecord>("users.idx"));
  EXPECT_FALSE(NamesFileOf<UserIndexRecord>("users.dat"));
  EXPECT_TRUE(NamesFileOf<FileDirectoryRecord>("sysop.dir"));
  EXPECT_FALSE(NamesFileOf<ExtDescriptionRecord>("sysop.dir"));
  EXPECT_TRUE(NamesFileOf<StringTableRecord>("string3.bak"));
}

}  // namespace
}  // namespace morvane::records
