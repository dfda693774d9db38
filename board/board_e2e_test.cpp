// The morvane program on real boards: a fresh installation made by SETUP (and its
// strings compiled by MVSTR) and a Renegade board converted by R2M. Every file goes
// through show --json and load unchanged; refused edits leave the file as it was; check
// finds nothing on the fresh board and names the fault of each broken one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board/file_kinds.h"
#include "board/record_json.h"
#include "board/test_installed_board.h"
#include "convert/test_renegade_board.h"
#include "records/system_files.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::board {
namespace {

namespace fs = std::filesystem;
using morvane::testsupport::ProgramRun;
using morvane::testsupport::ReadFileBytes;
using morvane::testsupport::RunOptions;
using morvane::testsupport::ScratchDir;
using morvane::testsupport::WriteFileBytes;

// The names in a folder, hidden ones too.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST_F(FreshBoard, EveryFileComesBackByteForByte) {
  std::set<std::string> kinds;
  for (const fs::path& file : FilesBelow(Home())) {
    std::string why;
    if (KindOfFile(file.filename().string(), fs::file_size(file), &why)) {
      kinds.insert(RoundTrip(file, scratch_.Path()));
    }
  }
  const std::set<std::string> written = {
      "main-config",    "users",        "user-index",       "message-boards", "file-boards",
      "file-directory", "string-table", "conference-names", "comm",           "network",
      "automail",       "activity",     "events",           "laston",         "ext-description"};
  EXPECT_EQ(kinds, written);
}

TEST_F(FreshBoard, CheckFindsNothing) {
  const auto run = Check(DriveC());
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "");
  const auto json = Morvane({"check", "--json", Home().string()}, scratch_.Path(), DriveC());
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(Json::parse(json.out)["findings"], Json::array());
}

// A change through JSON with any text tool: one field edited, every other byte as before.
TEST_F(FreshBoard, OneFieldEditedLeavesEveryOtherByte) {
  const fs::path users = Data("USERS.DAT");
  const std::string before = ReadFileBytes(users);
  const auto show = Morvane({"show", "--json", users.string()}, scratch_.Path());
  Json document = Json::parse(show.out);
  document["records"][1]["StartMenu"] = "MAIN";
  WriteFileBytes(scratch_ / "edited.json", PrettyJson(document));
  const auto load =
      Morvane({"load", (scratch_ / "edited.json").string(), users.string()}, scratch_.Path());
  ASSERT_EQ(load.exitCode, 0) << load.err;
  std::string expected = before;
  const std::size_t field = 1886 + 503;
  expected[field] = 4;
  expected.replace(field + 1, 5, std::string("MAIN\0", 5));
  EXPECT_TRUE(ReadFileBytes(users) == expected) << "the file differs beyond StartMenu";

  // Loaded through a symbolic link (a user file's name in another folder), the file it
  // leads to is written; the link stays.
  const fs::path link = scratch_ / "users.dat";
  fs::create_symlink(users, link);
  WriteFileBytes(scratch_ / "before.json", show.out);
  const auto back =
      Morvane({"load", (scratch_ / "before.json").string(), link.string()}, scratch_.Path(), {});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(ReadFileBytes(users) == before);
}

TEST_F(FreshBoard, RefusedLoadLeavesTheFileUntouched) {
  const fs::path boards = Data("MBOARDS.DAT");
  const std::string before = ReadFileBytes(boards);
  const auto show = Morvane({"show", "--json", boards.string()}, scratch_.Path());
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    std::string message;
  } cases[] = {
      {"a board file name too long",
       [](Json& d) { d["records"][2]["BoardFileName"] = "GENERALXX"; },
       "record 2, line 1, field BoardFileName: a text of 9 characters is over the capacity of 8"},
      {"a number out of range", [](Json& d) { d["records"][3]["Value397"] = 40000; },
       "record 3, line 1, field Value397: 40000 is out of range"},
      {"a flag out of range",
       [](Json& d) { d["records"][5]["MessageBoardFlags"] = Json::array({16}); },
       "record 5, line 1, field MessageBoardFlags: 16 is out of range"},
      {"two characters for one", [](Json& d) { d["records"][0]["Conference"] = "ab"; },
       "record 0, line 1, field Conference: expected one character"},
      {"a document of another kind",
       [](Json& d) {
         d["kind"] = "users";
         d.erase("recordSize");
       },
       "MBOARDS.DAT holds message boards (kind message-boards, by its name and size), the "
       "document is of kind users; give --as users"},
  };
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    Json document = Json::parse(show.out);
    c.change(document);
    WriteFileBytes(scratch_ / "bad.json", document.dump());
    const auto load =
        Morvane({"load", (scratch_ / "bad.json").string(), boards.string()}, scratch_.Path());
    EXPECT_EQ(load.exitCode, 1) << load.err;
    EXPECT_NE(load.err.find(c.message), std::string::npos) << "got: " << load.err;
    EXPECT_TRUE(ReadFileBytes(boards) == before);
  });
  // Not JSON at all, and a document of another kind than the file's name.
  WriteFileBytes(scratch_ / "bad.json", "{\"kind\": ");
  EXPECT_EQ(Morvane({"load", (scratch_ / "bad.json").string(), boards.string()}, scratch_.Path())
                .exitCode,
            1);
  const auto users = Morvane({"show", "--json", Data("USERS.IDX").string()}, scratch_.Path());
  WriteFileBytes(scratch_ / "index.json", users.out);
  const auto wrongKind =
      Morvane({"load", (scratch_ / "index.json").string(), boards.string()}, scratch_.Path());
  EXPECT_EQ(wrongKind.exitCode, 1);
  EXPECT_NE(wrongKind.err.find("the document is of kind user-index"), std::string::npos)
      << wrongKind.err;
  EXPECT_TRUE(ReadFileBytes(boards) == before);
  // Nothing is left beside the file (the temporary is a hidden ".part" file).
  for (const std::string& name : Names(Home() / "DATA")) {
    EXPECT_EQ(name.find(".part"), std::string::npos) << name;
  }
}

// Documents no file can be end the run at once: exit 1, what is wrong, the file as it
// was and nothing beside it, from a file or from standard input.
TEST_F(FreshBoard, BadDocumentsEndCleanly) {
  const fs::path users = Data("USERS.DAT");
  const std::string before = ReadFileBytes(users);
  const std::set<std::string> names = Names(Data(""));
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    std::string what;
    std::string text;
    bool piped;
    std::string message;
  } cases[] = {
      {"100,000 nested arrays", "{\"kind\": \"users\", \"records\": [" + deep + "]}", false,
       "nests deeper than 4 levels"},
      {"100,000 nested objects",
       "{\"kind\": \"users\", \"records\": [" +
           [] {
             std::string text;
             for (int i = 0; i < 100000; ++i) text += "{\"a\": ";
             return text + "1" + std::string(100000, '}');
           }() +
           "]}",
       false, "nests deeper than 4 levels"},
      {"zeros on standard input", std::string(1 << 20, '\0'), true,
       "-: a NUL byte at line 1 (byte 0)"},
      {"blanks on standard input",
       "{\"kind\": \"users\", \"records\": [" + std::string(8 << 20, ' '), true,
       "-: the document runs past"},
      {"a byte-order mark", "\xEF\xBB\xBF{}", false, "a byte-order mark"},
  };
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    RunOptions options;
    options.cwd = scratch_.Path();
    if (c.piped) {
      options.args = {"load", "-", users.string()};
      options.input = c.text;
    } else {
      WriteFileBytes(scratch_ / "bad.json", c.text);
      options.args = {"load", (scratch_ / "bad.json").string(), users.string()};
    }
    const auto run = morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << "got: " << run.err;
    EXPECT_NE(run.err.find("nothing was written"), std::string::npos);
    EXPECT_TRUE(ReadFileBytes(users) == before);
    EXPECT_EQ(Names(Data("")), names) << "a file left beside USERS.DAT";
  });
}

// A document on no drive, as a shell gives one: /dev/stdin, a process substitution's
// /dev/fd/63, or a file outside the drives the variables map.
TEST_F(FreshBoard, ADocumentIsReadByItsHostPath) {
  const fs::path boards = Data("MBOARDS.DAT");
  const std::string before = ReadFileBytes(boards);
  const auto show = Morvane({"show", "--json", boards.string()}, scratch_.Path());
  ASSERT_EQ(show.exitCode, 0) << show.err;
  WriteFileBytes(scratch_ / "boards.json", show.out);
  for (const Env& env : {Env{}, DriveC()}) {
    RunOptions options;
    options.cwd = scratch_.Path();
    options.env = env;
    options.input = show.out;
    options.args = {"load", "/dev/stdin", boards.string()};
    const auto piped = morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_TRUE(ReadFileBytes(boards) == before);
    // bash's <(...) is /dev/fd/N, a link to a pipe.
    options.input.clear();
    options.args = {"-c", "exec \"$0\" load <(cat boards.json) " + boards.string(), MORVANE_EXE};
    const auto substituted = morvane::testsupport::RunBuiltProgram("/bin/bash", options);
    EXPECT_EQ(substituted.exitCode, 0) << substituted.err;
    EXPECT_TRUE(ReadFileBytes(boards) == before);
    // A document that is not there is named by its path, and no drive variable with it.
    options.args = {"load", (scratch_ / "none.json").string(), boards.string()};
    const auto missing = morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Runtime error 2 at open " + (scratch_ / "none.json").string() + "\n");
  }
}

// A board file given as a stream, as a shell gives one: piped to /dev/stdin, or a
// process substitution's /dev/fd/63. It is read whole; a FIFO in a board's folder is
// still refused at once (CommandLine.HelpVersionAndUsageErrors).
TEST_F(FreshBoard, ShowReadsAStreamByItsHostPath) {
  const fs::path index = Data("USERS.IDX");
  const auto direct = Morvane({"show", "--as", "user-index", index.string()}, scratch_.Path());
  ASSERT_EQ(direct.exitCode, 0) << direct.err;
  // The same records, under the name the stream was given.
  const std::string records = direct.out.substr(direct.out.find('\n'));
  const std::string heading = ": user index entries (user-index), 2 records of 226 bytes";
  for (const Env& env : {Env{}, DriveC()}) {
    RunOptions options;
    options.cwd = scratch_.Path();
    options.env = env;
    options.input = ReadFileBytes(index);
    options.args = {"show", "--as", "user-index", "/dev/stdin"};
    const auto piped = morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, "stdin" + heading + records);
    options.input.clear();
    options.args = {"-c", "exec \"$0\" show --as user-index <(cat " + index.string() + ")",
                    MORVANE_EXE};
    const auto substituted = morvane::testsupport::RunBuiltProgram("/bin/bash", options);
    EXPECT_EQ(substituted.exitCode, 0) << substituted.err;
    EXPECT_EQ(substituted.out.substr(substituted.out.find(':')), heading + records);
    // An endless stream is refused once it holds more than any board file, not kept.
    options.args = {"show", "--as", "user-index", "/dev/zero"};
    const auto endless = morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
    EXPECT_EQ(endless.exitCode, 1);
    EXPECT_NE(endless.err.find("/dev/zero: a stream of more than"), std::string::npos)
        << endless.err;
    EXPECT_EQ(endless.out, "");
  }
}

// A value that does not fit is named with the line of the document its field is on.
TEST_F(FreshBoard, LoadNamesTheLineOfABadValue) {
  const fs::path boards = Data("MBOARDS.DAT");
  const auto show = Morvane({"show", "--json", boards.string()}, scratch_.Path());
  ASSERT_EQ(show.exitCode, 0) << show.err;
  // The second "BoardFileName" of the document is record 1's.
  std::string text = show.out;
  std::size_t at = text.find("\"BoardFileName\"");
  at = text.find("\"BoardFileName\"", at + 1);
  ASSERT_NE(at, std::string::npos);
  const std::size_t value = text.find('"', text.find(':', at));
  text.insert(value + 1, "TOOLONGNAME");
  const auto line =
      1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
  WriteFileBytes(scratch_ / "bad.json", text);
  const auto load =
      Morvane({"load", (scratch_ / "bad.json").string(), boards.string()}, scratch_.Path());
  EXPECT_EQ(load.exitCode, 1);
  EXPECT_NE(
      load.err.find("record 1, line " + std::to_string(line) + ", field BoardFileName: a text"),
      std::string::npos)
      << load.err;
}

// Each broken board and the line check gives for it.
TEST_F(FreshBoard, CheckNamesEachFault) {
  const fs::path pristine = scratch_ / "pristine";
  fs::copy(Home(), pristine, fs::copy_options::recursive);
  const std::string drive = drive_.Path().string();
  struct Case {
    std::string what;
    std::function<void()> breakBoard;
    Env env;
    std::vector<std::string> lines;  // parts of the finding lines, in order
  } cases[] = {
      {"missing data folder",
       [&] { fs::rename(Data(""), Home() / "OLDDATA"); },
       DriveC(),
       {"MORVANE.DAT field DataPath: \"C:\\BBS\\DATA\\\" is the host folder " + drive +
        "/BBS/DATA, which does not exist; create that folder, or map the drive to where the "
        "board lies (MORVANE_DRIVE_C), or correct DataPath"}},
      {"forgotten drive mapping",
       [] {},
       Env{{"MORVANE_DRIVE_D", drive}},
       {"MORVANE.DAT field DataPath: \"C:\\BBS\\DATA\\\" is on drive C:, which is not mapped; "
        "set MORVANE_DRIVE_C to the host folder of that drive"}},
      {"odd-sized file",
       [&] { WriteFileBytes(Data("MBOARDS.DAT"), ReadFileBytes(Data("MBOARDS.DAT")) + "12345"); },
       DriveC(),
       {"MBOARDS.DAT record 6: is 2969 bytes: 6 records of 494 and 5 bytes of a partial record; "
        "restore it from a backup, or cut it to 2964 bytes"}},
      {"index shorter than the user file",
       [&] { fs::resize_file(Data("USERS.IDX"), 226); },
       DriveC(),
       {"USERS.IDX: has 1 entries for 2 user records in USERS.DAT"}},
      {"index that names another account",
       [&] {
         std::string index = ReadFileBytes(Data("USERS.IDX"));
         index.replace(226 + 1, 5, "SYSIP");
         WriteFileBytes(Data("USERS.IDX"), index);
       },
       DriveC(),
       {"USERS.IDX record 1, field UserName: names \"SYSIP\" where user record 1 is \"SYSOP\""}},
      {"missing string table",
       [&] { fs::remove(Data("STRING.DAT")); },
       DriveC(),
       {"/BBS/DATA/STRING.DAT: is missing: the board has no prompts; compile it with MVSTR"}},
      {"string table cut short",
       [&] { fs::resize_file(Data("STRING.DAT"), 100); },
       DriveC(),
       {"STRING.DAT: is 100 bytes, not whole records of 17468; compile it again with MVSTR"}},
      {"account without start menu and scheme conference",
       [&] {
         std::string users = ReadFileBytes(Data("USERS.DAT"));
         users[1886 + 503] = 0;
         users[1886 + 522] = 0;
         WriteFileBytes(Data("USERS.DAT"), users);
       },
       DriveC(),
       {"USERS.DAT record 1, field StartMenu: the account (SYSOP) has no start menu",
        "USERS.DAT record 1, field SchemeConference: the account (SYSOP) has no scheme "
        "conference"}},
      {"start menu that names no DOS file",
       [&] {
         std::string users = ReadFileBytes(Data("USERS.DAT"));
         users.replace(1886 + 503, 8, std::string("\x07MY MENU", 8));
         WriteFileBytes(Data("USERS.DAT"), users);
       },
       DriveC(),
       {"USERS.DAT record 1, field StartMenu: the account (SYSOP) starts in \"MY MENU\", which "
        "names no DOS menu file"}},
      {"file board folder gone",
       [&] { fs::remove_all(Home() / "DLS" / "MISC"); },
       DriveC(),
       {"FBOARDS.DAT record 3, field Path1: \"C:\\BBS\\DLS\\MISC\\\" is the host folder",
        "FBOARDS.DAT record 3, field Path2:", "FBOARDS.DAT record 3, field Path3:"}},
      {"active account without a password",
       [&] {
         std::string users = ReadFileBytes(Data("USERS.DAT"));
         users[1886 + 74] = 0;
         WriteFileBytes(Data("USERS.DAT"), users);
       },
       DriveC(),
       {"USERS.DAT record 1, field Password: the active account (SYSOP) has no password; give "
        "it one (morvane user set #1 Password=...), or delete it (morvane user set #1 "
        "StatusFlag=true)"}},
      {"active account whose name is blank",
       [&] {
         std::string users = ReadFileBytes(Data("USERS.DAT"));
         users.replace(1886, 3, "\x02 \xFF");
         WriteFileBytes(Data("USERS.DAT"), users);
       },
       DriveC(),
       {"USERS.DAT record 1, field UserName: the active account has no name; give it one "
        "(morvane user rename #1 NEWNAME), or delete it (morvane user set #1 StatusFlag=true)",
        "USERS.IDX record 1, field UserName: names \"SYSOP\""}},
      {"board file name DOS refuses",
       [&] {
         std::string boards = ReadFileBytes(Data("MBOARDS.DAT"));
         boards.replace(2 * 494 + 42, 7, "GEN+RAL");
         WriteFileBytes(Data("MBOARDS.DAT"), boards);
       },
       DriveC(),
       {"MBOARDS.DAT record 2, field BoardFileName: \"GEN+RAL\" is no DOS base name: "
        "\"GEN+RAL\" holds \"+\""}},
      {"main configuration with bytes behind its record",
       [&] { WriteFileBytes(Home() / "MORVANE.DAT", ReadFileBytes(Home() / "MORVANE.DAT") + "x"); },
       DriveC(),
       {"MORVANE.DAT: is 8317 bytes, not one record of 8316; restore it from a backup, or run "
        "SETUP again"}},
      {"main configuration cut short",
       [&] { fs::resize_file(Home() / "MORVANE.DAT", 80); },
       DriveC(),
       {"MORVANE.DAT: is 80 bytes, not one record of 8316"}},
      {"no main configuration",
       [&] { fs::remove(Home() / "MORVANE.DAT"); },
       DriveC(),
       {"holds no MORVANE.DAT"}},
  };
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    fs::remove_all(Home());
    fs::copy(pristine, Home(), fs::copy_options::recursive);
    c.breakBoard();
    const auto run = Check(c.env);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      const std::size_t found = run.out.find(line, at);
      EXPECT_NE(found, std::string::npos) << "no \"" << line << "\" in\n" << run.out;
      if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'),
              static_cast<std::ptrdiff_t>(c.lines.size()))
        << run.out;
  });
}

// A deleted account needs neither a name nor a password; the PC's letters are names DOS
// takes, found whether the host spells them in CP437 or in UTF-8.
TEST_F(FreshBoard, CheckTakesDeletedAccountsWithoutANameAndThePcsLetters) {
  std::string users = ReadFileBytes(Data("USERS.DAT"));
  users[1886] = 0;        // no name
  users[1886 + 74] = 0;   // no password
  users[1886 + 366] = 1;  // deleted
  WriteFileBytes(Data("USERS.DAT"), users);
  std::string index = ReadFileBytes(Data("USERS.IDX"));
  index[226] = 0;
  index[226 + 225] = 1;
  WriteFileBytes(Data("USERS.IDX"), index);
  std::string boards = ReadFileBytes(Data("MBOARDS.DAT"));
  boards.replace(2 * 494 + 42, 7, "GEN\x8ERAL");
  WriteFileBytes(Data("MBOARDS.DAT"), boards);
  // The file board on C:\BBS\DLS\MISC\ now on C:\BBS\DLS\MÄSC\, the host folder in UTF-8.
  std::string files = ReadFileBytes(Data("FBOARDS.DAT"));
  std::string record = files.substr(3 * 293, 293);
  ASSERT_NE(record.find("DLS\\MISC\\"), std::string::npos);
  for (auto at = record.find("DLS\\MISC\\"); at != std::string::npos;
       at = record.find("DLS\\MISC\\", at)) {
    record.replace(at, 9, "DLS\\M\x8ESC\\");
  }
  files.replace(3 * 293, 293, record);
  WriteFileBytes(Data("FBOARDS.DAT"), files);
  fs::rename(Home() / "DLS" / "MISC", Home() / "DLS" / "M\xC3\x84SC");
  const auto run = Check(DriveC());
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "");
}

// The board's home folder under a name DOS cannot open (its stored paths still lead to
// the board the fixture installed).
TEST_F(FreshBoard, CheckNamesAHomeFolderWithoutADosName) {
  const fs::path copy = drive_.Path() / "Board Files";
  fs::copy(Home(), copy, fs::copy_options::recursive);
  const auto run = Morvane({"check", copy.string()}, scratch_.Path(), DriveC());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
            copy.string() +
                ": is C:\\BOARD FILES on DOS, no DOS path: \"BOARD FILES\" holds a blank; move the "
                "board to a folder whose name has up to 8 "
                "characters, a dot and 3 more\n");
  // The copy's paths still lead to the original board, and check says so.
  EXPECT_NE(run.out.find("MORVANE.DAT field DataPath: \"C:\\BBS\\DATA\\\" is the host folder " +
                         Home().string() + "/DATA, the data folder of the board whose home is " +
                         Home().string() + ", not of this one in " + copy.string()),
            std::string::npos)
      << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
}

TEST_F(FreshBoard, TableListsTheAccounts) {
  const auto run = Morvane({"show", "--table", "users.dat"}, Home() / "DATA");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "#      Name               AR flags               AF flags               Menu\n"
            "1      SYSOP              A-Z                    A-Z                    LOGON\n");
}

TEST(ConvertedBoard, EveryFileComesBackByteForByte) {
  ScratchDir board;
  convert::test::RenegadeBoard renegade;
  // R2M keeps a password as Renegade held it, lower case too.
  renegade.users->at(1).Password.Set("secret1");
  renegade.WriteTo(board.Path());
  const auto r2m = convert::test::RunR2MIn(board.Path());
  ASSERT_EQ(r2m.exitCode, 0) << r2m.err;
  ScratchDir scratch;
  std::set<std::string> kinds;
  for (const fs::path& file : FilesBelow(board.Path()))
    kinds.insert(RoundTrip(file, scratch.Path()));
  // A lower-case password other than the one the file holds is still refused.
  const fs::path users = board.Path() / "DATA" / "USERS.MVD";
  ASSERT_NE(ReadFileBytes(users).find("secret1"), std::string::npos);
  Json document = Json::parse(Morvane({"show", "--json", users.string()}, scratch.Path()).out);
  ASSERT_EQ(document["records"][1]["Password"], "secret1");
  document["records"][1]["Password"] = "secret2";
  WriteFileBytes(scratch / "edited.json", document.dump());
  const auto edited =
      Morvane({"load", (scratch / "edited.json").string(), users.string()}, scratch.Path());
  EXPECT_EQ(edited.exitCode, 1);
  EXPECT_NE(edited.err.find(
                "record 1, line 1, field Password: the board compares passwords in upper case"),
            std::string::npos)
      << edited.err;
  // A Renegade user file is Renegade's: its passwords need no upper case, into a new
  // file too.
  const auto renegadeUsers =
      Morvane({"show", "--json", (board.Path() / "DATA" / "USERS.DAT").string()}, scratch.Path());
  ASSERT_EQ(renegadeUsers.exitCode, 0) << renegadeUsers.err;
  ASSERT_NE(renegadeUsers.out.find("\"secret1\""), std::string::npos);
  WriteFileBytes(scratch / "renegade.json", renegadeUsers.out);
  fs::create_directory(scratch / "renegade");
  const auto renegadeLoad = Morvane(
      {"load", (scratch / "renegade.json").string(), (scratch / "renegade" / "USERS.DAT").string()},
      scratch.Path());
  EXPECT_EQ(renegadeLoad.exitCode, 0) << renegadeLoad.err;
  // Into a new file the rule holds for every password.
  document["records"][1]["Password"] = "secret1";
  WriteFileBytes(scratch / "same.json", document.dump());
  EXPECT_EQ(Morvane({"load", (scratch / "same.json").string(), (scratch / "USERS.MVD").string()},
                    scratch.Path())
                .exitCode,
            1);
  const std::set<std::string> expected = {"renegade-config",
                                          "renegade-users",
                                          "renegade-user-index",
                                          "renegade-message-bases",
                                          "renegade-file-bases",
                                          "renegade-network",
                                          "users",
                                          "user-index",
                                          "message-boards",
                                          "file-boards"};
  EXPECT_EQ(kinds, expected);
}

// Where a name and a size fit two kinds, the records tell them apart: a board of 44
// accounts has 45 index entries, which are as many bytes as 226 of Renegade's.
TEST(KindOfFile, ANameAndSizeThatFitTwoKindsAreToldByTheRecords) {
  ScratchDir scratch;
  std::string index;
  for (int k = 0; k < 45; ++k) {
    std::string entry(226, '\0');
    entry[0] = 4;
    entry.replace(1, 4, "USER");
    index += entry;
  }
  WriteFileBytes(scratch / "USERS.IDX", index);
  // Renegade's index of as many bytes, its entries as R2M's tests write them.
  fs::create_directory(scratch / "rg");
  WriteFileBytes(scratch / "rg" / "USERS.IDX", std::string(index.size(), 'i'));
  // 1,566 accounts and the reserved record: as many bytes as 1,886 Renegade accounts.
  WriteFileBytes(scratch / "USERS.DAT", std::string(1567 * 1886, '\0'));
  std::string renegade;
  for (int k = 0; k < 1886; ++k)
    renegade += testsupport::RecordBytes(convert::test::SampleUser(k % 9));
  WriteFileBytes(scratch / "rg" / "USERS.DAT", renegade);
  // Each case: a file below the scratch folder; the kind show names it by.
  const testsupport::TestCase<std::string, std::string> cases[] = {
      {"USERS.IDX", "user-index"},
      {"rg/USERS.IDX", "renegade-user-index"},
      {"USERS.DAT", "users"},
      {"rg/USERS.DAT", "renegade-users"},
  };
  testsupport::ForEachCase(cases, [&](const std::string& file, const std::string& kind) {
    const auto run = Morvane({"show", "--record", "1", file}, scratch.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("(" + kind + ")"), std::string::npos) << run.out.substr(0, 200);
  });
}

// load replaces no file whose name names no board file, unless --as names the kind.
TEST(LoadTarget, AFileNamedAsNoBoardFileIsReplacedOnlyWithAs) {
  ScratchDir scratch;
  WriteFileBytes(scratch / "LASTON.DAT", std::string(2 * sizeof(records::LastOnRecord), '\0'));
  const auto show = Morvane({"show", "--json", "LASTON.DAT"}, scratch.Path());
  ASSERT_EQ(show.exitCode, 0) << show.err;
  WriteFileBytes(scratch / "doc.json", show.out);
  for (const std::string name : {"MAIN.MNU", "NEWS.TXT", "MORVSTR.CTL"}) {
    WriteFileBytes(scratch / name, "text of the board\r\n");
    const auto refused = Morvane({"load", "doc.json", name}, scratch.Path());
    EXPECT_EQ(refused.exitCode, 1) << name;
    EXPECT_NE(refused.err.find(name + ": no board file is named so; name its kind with --as "
                                      "laston to replace it all the same; nothing was written"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadFileBytes(scratch / name), "text of the board\r\n");
    const auto forced = Morvane({"load", "--as", "laston", "doc.json", name}, scratch.Path());
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(ReadFileBytes(scratch / name), ReadFileBytes(scratch / "LASTON.DAT"));
  }
  // A new file is made under any name.
  EXPECT_EQ(Morvane({"load", "doc.json", "COPY.BIN"}, scratch.Path()).exitCode, 0);
}

TEST(CommandLine, HelpVersionAndUsageErrors) {
  ScratchDir scratch;
  const auto help = Morvane({"--help"}, scratch.Path());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Usage: morvane"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
  const auto version = Morvane({"--version"}, scratch.Path());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("morvane (Morvane maintenance suite) ", 0), 0u) << version.out;
  EXPECT_NE(help.out.find("\nManual: man morvane\n"), std::string::npos) << help.out;
  const auto showHelp = Morvane({"show", "--help"}, scratch.Path());
  EXPECT_EQ(showHelp.exitCode, 0);
  EXPECT_NE(showHelp.out.find("--record"), std::string::npos) << showHelp.out;

  WriteFileBytes(scratch / "USERS.DAT", std::string(100, 'x'));
  // Each case: the arguments; the exit code and a part of standard error.
  const testsupport::TestCase<std::vector<std::string>, std::pair<int, std::string>> cases[] = {
      {{"--bogus"},
       {2, "morvane: unknown option '--bogus'; usage: morvane show|load|check|user ..."}},
      {{"show", "--Json", "USERS.DAT"}, {2, "unknown option '--Json'"}},
      {{}, {2, "A subcommand is required"}},
      {{"show"}, {2, "FILE is required"}},
      {{"show", "--json", "--table", "USERS.DAT"}, {2, "excludes"}},
      {{"show", "--full-tables", "USERS.DAT"}, {2, "--full-tables requires --json"}},
      {{"show", "--as", "nothing", "USERS.DAT"}, {2, ""}},
      {{"check", "a", "b"}, {2, ""}},
      {{"show", "USERS.DAT"}, {1, "name one with --as (users, renegade-users)"}},
      {{"show", "NOFILE.DAT"}, {1, "NOFILE.DAT"}},
  };
  testsupport::ForEachCase(cases, [&](const std::vector<std::string>& args, const auto& expected) {
    const auto run = Morvane(args, scratch.Path());
    EXPECT_EQ(run.exitCode, expected.first) << run.err;
    EXPECT_NE(run.err.find(expected.second), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  });
  // What is not a regular file is refused at once, a FIFO without waiting for a writer.
  ASSERT_EQ(::mkfifo((scratch / "FIFO.DIR").c_str(), 0600), 0);
  const auto fifo = Morvane({"show", "FIFO.DIR"}, scratch.Path());
  EXPECT_EQ(fifo.exitCode, 1);
  EXPECT_NE(fifo.err.find("Runtime error 5 at open FIFO.DIR"), std::string::npos) << fifo.err;
  const auto forced = Morvane({"show", "--as", "renegade-user-index", "USERS.DAT"}, scratch.Path());
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_NE(forced.out.find("2 records of 45 bytes and a partial record of 10 bytes"),
            std::string::npos)
      << forced.out;
}

}  // namespace
}  // namespace morvane::board
