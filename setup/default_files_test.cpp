/*
 * Runs the installer's creation steps in a scratch board directory and compares the files they
 * leave with independently built expected bytes. Most tests take a default InstallState, run all
 * or some of the steps on it, then read the files back from the host's disk. Further tests vary
 * one input at a time: the password settings, the directory table, the board's name, the
 * installation directory, or an obstacle that makes a file impossible to write. Tests that run
 * only some steps must first supply what the skipped steps would have left in the state.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/dos_text.h"
#include "host/failure.h"
#include "setup/creation_steps.h"
#include "setup/dates.h"
#include "setup/default_boards.h"
#include "setup/default_main_config.h"
#include "setup/default_system_files.h"
#include "setup/directory_tree.h"
#include "setup/expected_default_files.h"
#include "setup/test_scratch_board.h"
#include "testsupport/record_bytes.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::setup {
namespace {

namespace fs = std::filesystem;
using fixtures::ExpectedInstall;
using fixtures::FirstDifference;
using fixtures::ScratchBoard;
using morvane::testsupport::ReadFileBytes;

// The password settings of the test's own environment, cleared for each test.
class SettingsGuard {
 public:
  // Clearing at both ends keeps a password set in the tester's own shell from changing the
  // expected bytes, and keeps a value set by one test from reaching the next.
  SettingsGuard() { Clear(); }
  ~SettingsGuard() { Clear(); }
  // Static because the environment belongs to the whole process. No value removes the variable,
  // which is a different case from setting it to an empty text.
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

 private:
  static void Clear() {
    ::unsetenv("MORVANE_SYSOP_PASSWORD");
    ::unsetenv("MORVANE_SYSTEM_PASSWORD");
  }
};

// Creation step 1 to 19 as the sequence runs it.
void RunStep(int step, InstallState& state) {
  // Steps count from 1 and the table from 0, so step 19 is row 18. The index is not checked; the
  // caller must stay within 1 to 19.
  const CreationStep& s = CreationSteps()[static_cast<std::size_t>(step - 1)];
  if (s.work != nullptr) s.work(state);
}

void RunAllSteps(InstallState& state) {
  // One state passes through the whole run, since later steps read what earlier ones put there.
  for (const CreationStep& step : CreationSteps()) {
    if (step.work != nullptr) step.work(state);
  }
}

// A file's path below the home directory, as the host lists it; its bytes and the size
// of its records.
using FileCase = testsupport::TestCase<std::string, std::pair<std::string, std::size_t>>;

void ExpectFiles(const fs::path& home, const std::vector<FileCase>& files) {
  testsupport::ForEachCase(files, [&](const std::string& path, const auto& expected) {
    // The assertion leaves only this lambda, so a missing file ends its own case before its bytes
    // are read.
    ASSERT_TRUE(fs::is_regular_file(home / path));
    // FirstDifference answers with an empty text when the bytes are equal; otherwise its answer
    // shows up in the failure message.
    EXPECT_EQ(FirstDifference(ReadFileBytes(home / path), expected.first, expected.second), "");
  });
}

TEST(DefaultFiles, EveryCreationStepWritesItsFileByteForByte) {
  SettingsGuard settings;
  ScratchBoard board;
  InstallState state = ScratchBoard::DefaultState();
  RunAllSteps(state);
  const std::string today = ScratchBoard::kDateText;
  const ExpectedInstall e = ExpectedInstall::Defaults("C:\\BBS", today);

  // The second number of each pair is the size of one record, not of the file: USERS.DAT has 1886
  // here but holds two records.
  ExpectFiles(
      board.Home(),
      {
          {"MORVANE.DAT", {fixtures::ExpectedMainConfig(e), 8316}},
          {"CONFNAME.DAT", {fixtures::ExpectedConferenceNames(), 772}},
          {"COMM.DAT", {fixtures::ExpectedComm(), 631}},
          {"NETWORK.DAT", {fixtures::ExpectedNetwork(), 393}},
          {"USERS.DAT", {fixtures::ExpectedUsers(), 1886}},
          {"USERS.IDX", {fixtures::ExpectedUserIndex(), 226}},
          {"DATA/AUTOMAIL.DAT", {fixtures::ExpectedAutoMail(), 174}},
          {"MBOARDS.DAT", {fixtures::ExpectedMessageBoards(), 494}},
          {"FBOARDS.DAT", {fixtures::ExpectedFileBoards("C:\\BBS", "C:\\BBS\\FMAIL\\"), 293}},
          {"ZLOG.DAT", {fixtures::ExpectedActivity(), 49}},
          {"EVENTS.DAT", {fixtures::ExpectedEvents(), 384}},
          {"LASTON.DAT", {fixtures::ExpectedCallerHistory(), 88}},
          {"MISC.EXT", {fixtures::ExpectedExtDescriptions(), 1420}},
          {"SYSOP.EXT", {fixtures::ExpectedExtDescriptions(), 1420}},
          {"SYSOP.DIR", {fixtures::ExpectedFileDirectory(), 150}},
          {"MISC.DIR", {fixtures::ExpectedFileDirectory(), 150}},
      });

  // The comparison above cannot notice a file nobody expected, so the directory listing is checked
  // as well. It covers the top level only, which is why AUTOMAIL.DAT, one level down in DATA, is
  // not in this set.
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(board.Home())) {
    if (entry.is_regular_file()) written.insert(entry.path().filename().string());
  }
  EXPECT_EQ(written, (std::set<std::string>{"MORVANE.DAT", "CONFNAME.DAT", "COMM.DAT",
                                            "NETWORK.DAT", "USERS.DAT", "USERS.IDX", "MBOARDS.DAT",
                                            "FBOARDS.DAT", "ZLOG.DAT", "EVENTS.DAT", "LASTON.DAT",
                                            "MISC.EXT", "SYSOP.EXT", "SYSOP.DIR", "MISC.DIR"}));
}

// The sequence as the sysop sees it: each banner, then the files of that step and no
// others, so that a step's work cannot drift under another step's banner.
TEST(CreationSteps, EachBannerIsFollowedByItsOwnFiles) {
  struct Step {
    std::string_view banner;
    std::set<std::string> files;  // below the home directory, as the host lists them
  };
  // Written out again by hand rather than taken from CreationSteps(), so that a changed banner,
  // order or file list in the table fails here.
  const Step expected[] = {
      {"Creating Paths", {}},  // directories only
      {"Creating Sysop Data File", {"MORVANE.DAT", "CONFNAME.DAT"}},
      {"Creating Communication Data File", {"COMM.DAT"}},
      {"Indexing String Data File", {}},
      {"Creating Echomail Database", {"NETWORK.DAT"}},
      {"Creating User Data File", {"USERS.DAT"}},
      {"Indexing User Data File", {"USERS.IDX"}},
      {"Creating User Macro Database", {"DATA/AUTOMAIL.DAT"}},
      {"Creating Message Database", {"MBOARDS.DAT"}},
      {"Creating File Database", {"FBOARDS.DAT"}},
      {"Creating System Activity Database", {"ZLOG.DAT"}},
      {"Creating Scheduled Event Data File", {"EVENTS.DAT"}},
      {"Creating Caller History Database", {"LASTON.DAT"}},
      {"Indexing Filebase Descriptors", {"MISC.EXT", "SYSOP.EXT"}},
      {"Creating Memo Data File", {}},
      {"Creating File Bases", {}},
      {"Sysop File Base", {"SYSOP.DIR"}},
      {"Morvane File Base", {}},
      {"Miscellaneous File Base", {"MISC.DIR"}},
  };
  SettingsGuard settings;
  ScratchBoard board;
  InstallState state = ScratchBoard::DefaultState();
  // Lists the files of the whole tree. A name ending in "/" is a directory and is left out, so the
  // paths step counts as making nothing.
  const auto files = [&] {
    std::set<std::string> names;
    for (const auto& [name, bytes] : morvane::testsupport::SnapshotTree(board.Home())) {
      if (!name.ends_with('/')) names.insert(name);
    }
    return names;
  };
  // Must stop the test on a mismatch, because the loop below uses one index for both tables.
  ASSERT_EQ(CreationSteps().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const CreationStep& step = CreationSteps()[i];
    SCOPED_TRACE(step.banner);
    EXPECT_EQ(step.banner, expected[i].banner) << "step " << i + 1;
    // What a step made is the difference between the listings before and after it. Only new names
    // count: a step that merely rewrote an earlier step's file would appear to have made nothing.
    const std::set<std::string> before = files();
    if (step.work != nullptr) step.work(state);
    std::set<std::string> made;
    for (const std::string& name : files()) {
      if (!before.contains(name)) made.insert(name);
    }
    EXPECT_EQ(made, expected[i].files) << "step " << i + 1;
    // The names a step declares (the copy of what SETUP replaces is made from them).
    std::set<std::string> declared;
    // The second place is empty for a step with one file, and both are empty for a step with none.
    for (const std::string_view name : step.files) {
      if (name.empty()) continue;
      // The table has names in lower case while the host lists them in upper case: "automail.dat"
      // with kDataDir becomes "DATA/AUTOMAIL.DAT". Only the data directory is mapped here, so a
      // step writing into another table entry would need its own prefix.
      const std::string upper = host::DosUpper(std::string(name));
      declared.insert(step.intoDir == kDataDir ? "DATA/" + upper : upper);
    }
    EXPECT_EQ(declared, expected[i].files) << "step " << i + 1;
  }
  // The file listing skips directories, so the first step's work is proved by one of its deepest
  // paths.
  EXPECT_TRUE(fs::is_directory(board.Home() / "TEMP" / "NODE1" / "QWK")) << "the paths step";
}

TEST(DefaultFiles, SizesAndTheRecordsThatMustBeEqual) {
  SettingsGuard settings;
  ScratchBoard board;
  InstallState state = ScratchBoard::DefaultState();
  RunAllSteps(state);
  const fs::path home = board.Home();
  // Each size is a record count times a record size: USERS.DAT is 2 * 1886 = 3772, USERS.IDX 2 *
  // 226 = 452, EVENTS.DAT 2 * 384 = 768 and LASTON.DAT 10 * 88 = 880.
  const std::pair<const char*, std::uintmax_t> sizes[] = {{"MORVANE.DAT", 8316},
                                                          {"CONFNAME.DAT", 772},
                                                          {"COMM.DAT", 13 * 631},
                                                          {"EVENTS.DAT", 768},
                                                          {"USERS.DAT", 3772},
                                                          {"USERS.IDX", 452},
                                                          {"MBOARDS.DAT", 6 * 494},
                                                          {"FBOARDS.DAT", 6 * 293},
                                                          {"SYSOP.DIR", 150},
                                                          {"LASTON.DAT", 880},
                                                          {"DATA/AUTOMAIL.DAT", 11 * 174}};
  for (const auto& [name, size] : sizes) EXPECT_EQ(fs::file_size(home / name), size) << name;

  const std::string users = ReadFileBytes(home / "USERS.DAT");
  // Record 0 is the reserved copy of account 1, equal in every byte. The second part runs to the
  // end of the file, so a third record would fail too.
  EXPECT_EQ(users.substr(0, 1886), users.substr(1886));
  const std::string index = ReadFileBytes(home / "USERS.IDX");
  // Both entries stand for record 1, so even their record numbers agree.
  EXPECT_EQ(index.substr(0, 226), index.substr(226));
  const std::string comm = ReadFileBytes(home / "COMM.DAT");
  // The thirteen records may differ in one byte only. That byte is checked first, then set to 1,
  // the value in record 0, so that the rest can be compared as a whole.
  for (std::size_t r = 0; r < 13; ++r) {
    std::string record = comm.substr(631 * r, 631);
    EXPECT_EQ(record[2], static_cast<char>(r + 1));  // the node number
    record[2] = 1;
    EXPECT_EQ(record, comm.substr(0, 631)) << "node " << r + 1;
  }
  const std::string events = ReadFileBytes(home / "EVENTS.DAT");
  // The two event records share their first 64 bytes and their last 256; only the 64 bytes between
  // them must differ somewhere.
  EXPECT_EQ(events.substr(0, 64), events.substr(384, 64));
  EXPECT_NE(events.substr(64, 64), events.substr(384 + 64, 64));
  EXPECT_EQ(events.substr(128, 256), events.substr(384 + 128, 256));
  // The main configuration's stored paths and dates.
  const std::string config = ReadFileBytes(home / "MORVANE.DAT");
  // A stored text starts with its length: 0x0C is 12, the characters of "C:\BBS\DATA\", so 13
  // bytes are compared. The literal is split because the C of the path is a hexadecimal digit and
  // would be read as part of the escape.
  EXPECT_EQ(config.substr(0, 13), std::string("\x0C") + "C:\\BBS\\DATA\\");
  EXPECT_EQ(config.substr(8211, 2), "\x01\\");  // SwapPath
  EXPECT_EQ(config.substr(995, 9), std::string("\x08") + ScratchBoard::kDateText);
}

TEST(DefaultFiles, PasswordsComeFromTheSettingsWithTheirDefaults) {
  // The two settings are environment variables, while sysopState is the password already held by
  // the InstallState; sysop and system are the texts expected on disk.
  struct Case {
    const char* what;
    std::optional<std::string> sysopSetting, systemSetting;
    std::optional<std::string> sysopState;
    std::string sysop, system;
  };
  // The long setting has 26 letters and is cut after the twentieth, T. In the last case both
  // sources are given, and the state wins over the environment.
  const Case cases[] = {
      {"defaults", std::nullopt, std::nullopt, std::nullopt, "TRELM", "QUARN"},
      {"settings", "OPEN SESAME", "BACKDOOR", std::nullopt, "OPEN SESAME", "BACKDOOR"},
      {"too long", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", std::nullopt, std::nullopt, "ABCDEFGHIJKLMNOPQRST",
       "QUARN"},
      {"state first", "FROMENV", std::nullopt, "FROMSTATE", "FROMSTATE", "QUARN"},
  };
  testsupport::ForEachNamedCase(cases, [](const Case& c) {
    SettingsGuard settings;
    SettingsGuard::Set("MORVANE_SYSOP_PASSWORD", c.sysopSetting);
    SettingsGuard::Set("MORVANE_SYSTEM_PASSWORD", c.systemSetting);
    ScratchBoard board;
    InstallState state = ScratchBoard::DefaultState();
    state.sysopPassword = c.sysopState;
    // Enough for both files that hold passwords: the directories, the main configuration and the
    // user file.
    for (int step : {1, 2, 6}) RunStep(step, state);
    const std::string config = ReadFileBytes(board.Home() / "MORVANE.DAT");
    const std::string users = ReadFileBytes(board.Home() / "USERS.DAT");
    // Compares the length byte together with the text, so a password cut in its characters but not
    // in its length would fail.
    EXPECT_EQ(config.substr(857, 1 + c.sysop.size()), static_cast<char>(c.sysop.size()) + c.sysop);
    EXPECT_EQ(config.substr(899, 1 + c.system.size()),
              static_cast<char>(c.system.size()) + c.system);
    // Offset 74 is the Password field of the user record, which must hold the same password as the
    // configuration.
    EXPECT_EQ(users.substr(74, 1 + c.sysop.size()), static_cast<char>(c.sysop.size()) + c.sysop);
    // The reserved copy must match over the whole field, 21 bytes: the length and twenty
    // characters.
    EXPECT_EQ(users.substr(1886 + 74, 21), users.substr(74, 21));
  });
}

TEST(DefaultMainConfig, StoresTheDirectoryTableAndTheDateOfTheRun) {
  SettingsGuard settings;
  ScratchBoard board;
  InstallState state = ScratchBoard::DefaultState();
  // 3 + 85 + 1 = 89 characters, ten more than the field keeps. The cut takes the closing backslash
  // and nine of the L's.
  const std::string longPath = "C:\\" + std::string(85, 'L') + "\\";
  state.systemDirs[kDataDir] = longPath;
  // Ends in two backslashes, of which the configuration must keep one.
  state.systemDirs[kArcsDir] = "C:\\UTIL\\\\";
  state.attachDir = "c:\\bbs\\fmail";
  // Runs before the configuration is filled, as in the sequence of steps.
  MakeDirTree(state);
  FillMainConfig(state, DateText({1996, 3, 7}));

  ExpectedInstall e = ExpectedInstall::Defaults("C:\\BBS", "03/07/96");
  e.dirs[kDataDir] = longPath;  // cut to 79 by the layout, no longer ending in "\"
  e.dirs[kArcsDir] = "C:\\UTIL\\";
  e.attachDir = "c:\\bbs\\fmail\\";  // case as given, with its backslash
  EXPECT_EQ(FirstDifference(testsupport::RecordBytes(state.mainConfig),
                            fixtures::ExpectedMainConfig(e), 8316),
            "");
  EXPECT_EQ(state.mainConfig.DataPath.Get(), longPath.substr(0, 79));
  // Both date fields must hold the date handed to FillMainConfig, not today's.
  EXPECT_EQ(state.mainConfig.Date995.Get(), "03/07/96");
  EXPECT_EQ(state.mainConfig.Date8054.Get(), "03/07/96");
}

// The phone part, with its blank and brackets, takes 15 characters. A name of 35 therefore fits
// exactly, one of 36 loses the closing bracket, and one of 50 leaves no room for the phone.
TEST(DefaultNetwork, OriginIsNameAndPhoneCutAtFiftyAndTheBoardsCopyIt) {
  // Each case: the board's name; the origin line made of it and its phone number.
  const testsupport::TestCase<std::string, std::string> cases[] = {
      {"A New Morvane BBS", "A New Morvane BBS (000-000-0000)"},
      {std::string(35, 'N'), std::string(35, 'N') + " (000-000-0000)"},
      {std::string(36, 'N'), std::string(36, 'N') + " (000-000-0000"},
      {std::string(50, 'N'), std::string(50, 'N')},
      {std::string(80, 'N'), std::string(50, 'N')},
  };
  testsupport::ForEachCase(cases, [](const std::string& name, const std::string& origin) {
    ScratchBoard board;
    InstallState state = ScratchBoard::DefaultState();
    state.mainConfig.BbsName.Set(name);
    state.mainConfig.BbsPhone.Set("000-000-0000");
    // The order matters: this call builds the origin line in the state, and WriteMessageBoards
    // copies it from there.
    WriteNetworkFile(state);
    WriteMessageBoards(state);
    EXPECT_EQ(FirstDifference(ReadFileBytes(board.Home() / "NETWORK.DAT"),
                              fixtures::ExpectedNetwork(origin), 393),
              "");
    EXPECT_EQ(FirstDifference(ReadFileBytes(board.Home() / "MBOARDS.DAT"),
                              fixtures::ExpectedMessageBoards(origin), 494),
              "");
  });
}

TEST(DefaultFileBoards, PathsAppendToTheInstallationDirectoryAndAreCutToForty) {
  // Each case: the installation directory; the sysop file base's path.
  const testsupport::TestCase<std::string, std::string> cases[] = {
      {"C:\\BBS", "C:\\BBS\\DLS\\SYSOP\\"},
      {"C:\\", "C:\\DLS\\SYSOP\\"},  // at a root the separator is not doubled
      {"C:\\" + std::string(35, 'B'), ("C:\\" + std::string(35, 'B') + "\\DLS\\").substr(0, 40)},
  };
  testsupport::ForEachCase(cases, [](const std::string& installDir, const std::string& sysopPath) {
    ScratchBoard board;
    InstallState state = ScratchBoard::DefaultState(installDir);
    WriteFileBoards(state);
    const std::string boards = ReadFileBytes(board.Home() / "FBOARDS.DAT");
    EXPECT_EQ(
        FirstDifference(boards, fixtures::ExpectedFileBoards(installDir, state.attachDir), 293),
        "");
    // The three path fields lie 41 bytes apart, a length byte and 40 characters. Adding 293 skips
    // the first record, so the SysOp directory's record is read.
    for (std::size_t offset : {55u, 96u, 137u}) {
      EXPECT_EQ(boards.substr(293 + offset, 1 + sysopPath.size()),
                static_cast<char>(sysopPath.size()) + sysopPath);
    }
  });
}

TEST(DefaultFiles, FileThatCannotBeWrittenIsARunTimeError) {
  // Each case: the step and a directory in the way, below the home directory (none when
  // empty); the place of the error.
  const testsupport::TestCase<std::pair<int, std::string>, std::string> cases[] = {
      {{3, "COMM.DAT"}, "comm.dat"},
      {{2, "MORVANE.DAT"}, "morvane.dat"},
      {{8, ""}, "C:\\BBS\\DATA\\automail.dat"},  // no data directory
      {{19, "MISC.DIR"}, "misc.DIR"},
  };
  testsupport::ForEachCase(cases, [](const auto& in, const std::string& place) {
    const auto& [step, blocker] = in;
    SettingsGuard settings;
    ScratchBoard board;
    InstallState state = ScratchBoard::DefaultState();
    // Each case runs a single step, so the configuration that step 2 would have filled is prepared
    // here. The data path is set, but its directory is not made, which is what step 8 has to fail
    // on.
    FillMainConfig(state, "01/01/00");
    state.mainConfig.DataPath.Set("C:\\BBS\\DATA\\");
    // A directory with the file's own name keeps the file from being created.
    if (!blocker.empty()) fs::create_directory(board.Home() / blocker);
    try {
      RunStep(step, state);
      // Reached only when the step returns normally, so a step that ignores the failed write does
      // not pass.
      ADD_FAILURE() << "no run-time error";
    } catch (const host::RunTimeError& error) {
      EXPECT_NE(error.Code(), 0);
      // The place names the file as the program wrote it, in the table's case: "comm.dat",
      // although the directory in the way is COMM.DAT. A part match allows further text around the
      // name.
      EXPECT_NE(error.Place().find(place), std::string::npos) << error.Place();
    }
  });
}

}  // namespace
}  // namespace morvane::setup
