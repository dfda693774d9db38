// A default installation through the real program: piped keys accept every question,
// then the tree, the files left in the home directory and every default file moved
// into the data directory are compared with what the board expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "setup/expected_default_files.h"
#include "setup/scripted_keys.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::setup {
namespace {

namespace fs = std::filesystem;
using fixtures::ExpectedInstall;
using fixtures::FirstDifference;
using fixtures::kAcceptEverything;
using fixtures::kProceedAndAcceptEverything;
using morvane::testsupport::ReadFileBytes;
using morvane::testsupport::RunOptions;
using morvane::testsupport::ScratchDir;
using morvane::testsupport::SnapshotTree;
using morvane::testsupport::WriteFileBytes;

// Google Test builds a new fixture object for each test, so a test starts with its own scratch
// drive. SetUp puts a home directory on it, Install and Undo run the real programs there as child
// processes, and ExpectDefaultFiles reads back what they left.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests that loop over cases call this again after removing Home(). The drive itself stays, so
    // anything beside the home directory survives between cases.
    fs::create_directory(Home());
    // A few distributed files, in the letter cases an unpacker may leave.
    WriteFileBytes(Home() / "main.mnu", "menu");
    WriteFileBytes(Home() / "ALT.MN2", "menu 2");
    WriteFileBytes(Home() / "MORVSTR.CTL", "strings");
    WriteFileBytes(Home() / "welcome.ans", "ansi");
    WriteFileBytes(Home() / "NEWUSER.INF", "info");
    // Matches none of the patterns by which SETUP moves distributed files, so it must still be in
    // the home directory afterwards.
    WriteFileBytes(Home() / "readme.txt", "stays");
  }

  // The host path of what the programs know as C:\BBS.
  fs::path Home() const { return drive_.Path() / "BBS"; }

  // Runs SETUP with the keys as its standard input. The environment is taken by value so that the
  // drive setting can be added without touching the caller's list.
  morvane::testsupport::ProgramRun Install(
      const std::string& keys, std::vector<std::pair<std::string, std::string>> env = {}) {
    // Maps drive C: to the scratch directory: what SETUP calls C:\BBS\DATA is Home() / "DATA" on
    // the host.
    env.emplace_back("MORVANE_DRIVE_C", drive_.Path().string());
    RunOptions options;
    options.input = keys;
    options.cwd = Home();
    options.env = std::move(env);
    return morvane::testsupport::RunBuiltProgram(SETUP_EXE, options);
  }
  // Runs the board program, not SETUP, with the same working directory and drive mapping, so that
  // it works on the history the installation wrote. No entry number is passed.
  morvane::testsupport::ProgramRun Undo() {
    RunOptions options;
    options.args = {"undo"};
    options.cwd = Home();
    options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
    return morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
  }

  // The date text the run stored, as a date text; that it is the clock's date, also
  // across midnight, the in-process tests show with a fixed clock.
  static std::string RunDate(const std::string& config) {
    // The date is eight characters at offset 996 of the main configuration. substr throws
    // std::out_of_range if the file is shorter than that, and a file that ends inside the date
    // gives a shorter text, which the pattern below rejects.
    const std::string stored = config.substr(996, 8);
    EXPECT_TRUE(std::regex_match(stored, std::regex("[01][0-9]/[0-3][0-9]/[0-9][0-9]"))) << stored;
    return stored;
  }

  // Lists the direct children of a directory, with the trailing slash that marks a subdirectory,
  // in byte order.
  std::vector<std::string> Entries(const fs::path& dir) const {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : SnapshotTree(dir)) {
      const std::size_t slash = name.find('/');
      // A name without a slash is a file directly in the directory; one whose first slash is its
      // last character is a direct subdirectory. So "1/" is kept (slash at 1, size 2), while "1/X"
      // is dropped (size 3).
      if (slash == std::string::npos || slash + 1 == name.size()) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Compares the main configuration and the files of the data directory byte for byte with the
  // expected ones. The passwords are given as they are stored, that is, in upper case.
  void ExpectDefaultFiles(const std::string& sysopPassword, const std::string& systemPassword) {
    const std::string config = ReadFileBytes(Home() / "MORVANE.DAT");
    // The expected configuration takes its date from the file just read, so the comparison doesn't
    // depend on the day the test runs.
    ExpectedInstall e = ExpectedInstall::Defaults("C:\\BBS", RunDate(config));
    // The sysop password goes into two expected files, the configuration and the user file; the
    // system password goes into the configuration only.
    e.sysopPassword = sysopPassword;
    e.systemPassword = systemPassword;
    const fs::path data = Home() / "DATA";
    // Each case: a file's host path; its bytes and the size of its records.
    const testsupport::TestCase<std::string, std::pair<std::string, std::size_t>> files[] = {
        {Home() / "MORVANE.DAT", {fixtures::ExpectedMainConfig(e), 8316}},
        {data / "CONFNAME.DAT", {fixtures::ExpectedConferenceNames(), 772}},
        {data / "COMM.DAT", {fixtures::ExpectedComm(), 631}},
        {data / "NETWORK.DAT", {fixtures::ExpectedNetwork(), 393}},
        {data / "USERS.DAT", {fixtures::ExpectedUsers(sysopPassword), 1886}},
        {data / "USERS.IDX", {fixtures::ExpectedUserIndex(), 226}},
        {data / "AUTOMAIL.DAT", {fixtures::ExpectedAutoMail(), 174}},
        {data / "MBOARDS.DAT", {fixtures::ExpectedMessageBoards(), 494}},
        {data / "FBOARDS.DAT", {fixtures::ExpectedFileBoards("C:\\BBS", "C:\\BBS\\FMAIL\\"), 293}},
        {data / "ZLOG.DAT", {fixtures::ExpectedActivity(), 49}},
        {data / "EVENTS.DAT", {fixtures::ExpectedEvents(), 384}},
        {data / "LASTON.DAT", {fixtures::ExpectedCallerHistory(), 88}},
        {data / "MISC.EXT", {fixtures::ExpectedExtDescriptions(), 1420}},
        {data / "SYSOP.EXT", {fixtures::ExpectedExtDescriptions(), 1420}},
        {data / "SYSOP.DIR", {fixtures::ExpectedFileDirectory(), 150}},
        {data / "MISC.DIR", {fixtures::ExpectedFileDirectory(), 150}},
    };
    // A missing file ends its case before its bytes are read. FirstDifference returns an empty
    // text for equal contents; the record size goes with them to describe a difference by record.
    testsupport::ForEachCase(files, [](const std::string& path, const auto& expected) {
      ASSERT_TRUE(fs::is_regular_file(path));
      EXPECT_EQ(FirstDifference(ReadFileBytes(path), expected.first, expected.second), "");
    });
  }

  // Holds the home directory and anything else a test puts on drive C:.
  ScratchDir drive_;
};

TEST_F(InstallTest, DefaultInstallationBuildsTheTreeAndEveryFile) {
  const auto run = Install(kAcceptEverything);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The home directory starts without a history, so the run's entry is number 1 and its folder
  // H0000001.
  EXPECT_EQ(run.err, "Undo: morvane undo 1 (C:\\BBS\\MVHIST\\H0000001)\n");

  std::vector<std::string> homeTree;
  for (const auto& [name, bytes] : SnapshotTree(Home())) {
    if (name.rfind("MVHIST/", 0) == 0) continue;  // the board's history
    // The files of the data, menu and miscellaneous directories are checked below.
    const bool isFile = name.back() != '/';
    // Only files below these three directories are left out; the directories themselves stay in
    // the list. "DATA/USERS.DAT" is dropped, "DATA/" and "MISC/1/" are kept.
    const bool inTarget =
        name.rfind("DATA/", 0) == 0 || name.rfind("MENUS/", 0) == 0 || name.rfind("MISC/", 0) == 0;
    if (!(isFile && inTarget)) homeTree.push_back(name);
  }
  // Byte order puts upper case before lower case, which is why readme.txt comes last in the
  // expected list.
  std::sort(homeTree.begin(), homeTree.end());
  // Of the home directory's own files only the main configuration and what no pattern
  // names stay behind.
  const std::vector<std::string> expectedHome = {
      "ARCS/",           "DATA/",           "DLS/",
      "DLS/MISC/",       "DLS/MORVANE/",    "DLS/SYSOP/",
      "FMAIL/",          "LOGS/",           "MENUS/",
      "MISC/",           "MISC/1/",         "MORVANE.DAT",
      "MSGS/",           "NETMAIL/",        "PROT/",
      "TEMP/",           "TEMP/NODE1/",     "TEMP/NODE1/LOG/",
      "TEMP/NODE1/MSG/", "TEMP/NODE1/QWK/", "TEXT/",
      "readme.txt"};
  EXPECT_EQ(homeTree, expectedHome);

  // Fifteen default files plus the distributed MORVSTR.CTL. MORVANE.DAT is not among them because
  // it stays in the home directory.
  EXPECT_EQ(Entries(Home() / "DATA"),
            (std::vector<std::string>{"AUTOMAIL.DAT", "COMM.DAT", "CONFNAME.DAT", "EVENTS.DAT",
                                      "FBOARDS.DAT", "LASTON.DAT", "MBOARDS.DAT", "MISC.DIR",
                                      "MISC.EXT", "MORVSTR.CTL", "NETWORK.DAT", "SYSOP.DIR",
                                      "SYSOP.EXT", "USERS.DAT", "USERS.IDX", "ZLOG.DAT"}));
  // main.mnu was written in lower case and must arrive in upper case, beside ALT.MN2, which
  // already was.
  EXPECT_EQ(Entries(Home() / "MENUS"), (std::vector<std::string>{"ALT.MN2", "MAIN.MNU"}));
  EXPECT_EQ(Entries(Home() / "MISC"),
            (std::vector<std::string>{"1/", "NEWUSER.INF", "WELCOME.ANS"}));
  EXPECT_EQ(ReadFileBytes(Home() / "MENUS" / "MAIN.MNU"), "menu");
  EXPECT_EQ(ReadFileBytes(Home() / "DATA" / "MORVSTR.CTL"), "strings");
  EXPECT_EQ(ReadFileBytes(Home() / "readme.txt"), "stays");
  ExpectDefaultFiles("TRELM", "QUARN");
}

// The keys x, y, Backspace, z leave "xz", and the typed path ends as c:\bbs\data. The literal is
// split after the second \x7f because the next letter, a, is a hex digit and would be read as part
// of the escape.
TEST_F(InstallTest, TranscriptReadsLikeALog) {
  // The first pause gets a line edited with Backspace; the data directory is typed with
  // a Backspace too; the other answers are the defaults.
  const auto run = Install(
      "xy\x7fz\n\nY"
      "c:\\bbs\\dx\x7f"
      "ata\n\n\n\n\n\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Counts the occurrences of a text in the output, stepping one character past each find.
  auto count = [&](const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = run.out.find(part); at != std::string::npos;
         at = run.out.find(part, at + 1))
      ++n;
    return n;
  };
  // The title marquee once, as it ends, on its own line.
  EXPECT_EQ(count("Morvane Bulletin Board Installation for v7.01 ALPHA II"), 1u) << run.out;
  // rfind with position 0 can match only at the start, so the title, with its trailing blanks,
  // must be the first thing written.
  EXPECT_EQ(
      run.out.rfind("Morvane Bulletin Board Installation for v7.01 ALPHA II             \n", 0), 0u)
      << run.out;
  // The echoed line shows the edited result, with neither the deleted y nor the Backspace.
  EXPECT_NE(run.out.find(" Press [ENTER] now to continue.\n\nxz\n"), std::string::npos) << run.out;
  // Each field once, as it finally stands: the answer typed, or the default accepted.
  EXPECT_NE(run.out.find(" Data directory pathname: \n \xE2\x96\xA0 C:\\BBS\\DATA\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(" Attach file directory pathname: \n \xE2\x96\xA0 C:\\BBS\\FMAIL\\\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(count("C:\\BBS\\FMAIL\\\n"), 1u) << run.out;
  // The three bytes are the UTF-8 form of the square that marks an input field. Ten blanks after
  // it would be the field as drawn before its answer stood there.
  EXPECT_EQ(run.out.find("\xE2\x96\xA0 " + std::string(10, ' ')), std::string::npos)
      << "no blank field\n"
      << run.out;
  // The path as it stood before the Backspace must not be logged.
  EXPECT_EQ(run.out.find("\xE2\x96\xA0 C:\\BBS\\DX"), std::string::npos) << run.out;
  // The congratulations box's words, after the last page.
  const std::size_t last = run.out.find(" Press any key ");
  // If the prompt were missing, find would give npos, the largest value, and the order check below
  // would fail as well.
  const std::size_t box = run.out.find("Congratulations, your installation is complete!\n");
  // Must hold before going on, since the position is where the later search for the box's words
  // begins.
  ASSERT_NE(box, std::string::npos) << run.out;
  EXPECT_LT(last, box);
  EXPECT_NE(run.out.find("spacebar and type \"F\".  Enter \"1\" as your user\nnumber.\n", box),
            std::string::npos)
      << run.out;
  // These bytes are the UTF-8 form of the upper left corner of a line-drawn box.
  EXPECT_EQ(run.out.find("\xE2\x94\x8C"), std::string::npos) << "no frame in the transcript";
}

TEST_F(InstallTest, PasswordSettingsReachTheConfigurationAndTheSysopAccount) {
  const auto run = Install(kAcceptEverything, {{"MORVANE_SYSOP_PASSWORD", "LONGNIGHT"},
                                               {"MORVANE_SYSTEM_PASSWORD", "GATEKEEPER"}});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectDefaultFiles("LONGNIGHT", "GATEKEEPER");
  const std::string users = ReadFileBytes(Home() / "DATA" / "USERS.DAT");
  // The stored password is a length byte followed by its letters: 9, then the nine letters, ten
  // bytes in all from offset 74 of the first user record.
  EXPECT_EQ(users.substr(74, 10), "\x09LONGNIGHT");
  // The whole file is searched, so a default left anywhere in it, not just in the password field,
  // fails the test.
  EXPECT_EQ(users.find("TRELM"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Home() / "MORVANE.DAT").find("QUARN"), std::string::npos);
}

TEST_F(InstallTest, SettingsTheBoardCannotUseAreRefusedBeforeAnythingIsWritten) {
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> env;
    std::string named;  // the setting the message names; empty: accepted
    // Initialized to the defaults, so a case lists only the password it changes.
    std::string sysop = "TRELM", system = "QUARN";  // stored when accepted
  };
  // The cases fix the limits: 20 characters pass and 21 don't; space through ~ passes, while a
  // tab, the delete character and bytes outside ASCII are refused. Lower case is accepted but
  // stored in upper case, so "azAZ" becomes "AZAZ".
  const Case cases[] = {
      {"sysop password of 21",
       {{"MORVANE_SYSOP_PASSWORD", twenty + "U"}},
       "MORVANE_SYSOP_PASSWORD"},
      {"system password of 40",
       {{"MORVANE_SYSTEM_PASSWORD", twenty + twenty}},
       "MORVANE_SYSTEM_PASSWORD"},
      {"a tab", {{"MORVANE_SYSTEM_PASSWORD", "OPEN\tSESAME"}}, "MORVANE_SYSTEM_PASSWORD"},
      {"a letter outside ASCII",
       {{"MORVANE_SYSOP_PASSWORD", "CAF\xC3\x89"}},
       "MORVANE_SYSOP_PASSWORD"},
      {"a delete character", {{"MORVANE_SYSOP_PASSWORD", "AB\x7F"}}, "MORVANE_SYSOP_PASSWORD"},
      {"an empty drive setting", {{"MORVANE_DRIVE_D", ""}}, "MORVANE_DRIVE_D"},
      {"exactly 20, every printable kind",
       {{"MORVANE_SYSOP_PASSWORD", twenty}, {"MORVANE_SYSTEM_PASSWORD", " !~{}09azAZ"}},
       "",
       twenty,
       " !~{}09AZAZ"},
      {"letters stored upper case", {{"MORVANE_SYSOP_PASSWORD", "night owl"}}, "", "NIGHT OWL"},
      // Set but empty is refused as an empty drive setting is (it once meant the default).
      {"an empty sysop password",
       {{"MORVANE_SYSOP_PASSWORD", ""}},
       "MORVANE_SYSOP_PASSWORD is set but empty"},
      {"an empty system password",
       {{"MORVANE_SYSTEM_PASSWORD", ""}},
       "MORVANE_SYSTEM_PASSWORD is set but empty"},
  };
  testsupport::ForEachNamedCase(cases, [&](const Case& c) {
    // An accepted case leaves a finished installation behind. Without a new home directory the
    // next run would meet it and ask whether to proceed, which these keys don't answer.
    fs::remove_all(Home());
    SetUp();
    // Taken of the whole drive, so that a file written outside the home directory would show too.
    const auto before = SnapshotTree(drive_.Path());
    const auto run = Install(kAcceptEverything, c.env);
    if (c.named.empty()) {
      ASSERT_EQ(run.exitCode, 0) << run.err;
      ExpectDefaultFiles(c.sysop, c.system);
      return;
    }
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, "") << "refused before the screen is drawn";
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    // One newline means the refusal is a single line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    for (const auto& [name, value] : c.env) {
      // Searching for an empty text succeeds at position 0, so an empty value would fail the check
      // whatever the message says.
      if (!value.empty()) {
        EXPECT_EQ(run.err.find(value), std::string::npos) << "value shown";
      }
    }
    EXPECT_EQ(SnapshotTree(drive_.Path()), before);
  });
}

// A scripted install checks its default answers, and every folder the tree makes, as
// a typed answer is checked: a file in the place of a folder, or a link where only the
// data folder may be one, is refused before anything is written, never an
// "Installation complete" with a folder missing.
TEST_F(InstallTest, ScriptedDefaultsAreCheckedBeforeAnythingIsWritten) {
  // Each case: a name below the home and whether it is a link to a folder elsewhere
  // (else a file); the refusal.
  const testsupport::TestCase<std::pair<std::string, bool>, std::string> cases[] = {
      {{"DATA", false}, "--data C:\\BBS\\DATA\\ (the default) is refused: C:\\BBS\\DATA is a file"},
      {{"MSGS", false}, "C:\\BBS\\MSGS (message directory) is a file"},
      {{"MSGS", true}, "C:\\BBS\\MSGS (message directory) is a symbolic link"},
      {{"TEXT", false}, "C:\\BBS\\TEXT (text directory) is a file"},
      {{"LOGS", true}, "C:\\BBS\\LOGS (log directory) is a symbolic link"},
      {{"TEMP", true}, "C:\\BBS\\TEMP (temporary directory) is a symbolic link"},
      {{"DLS", false}, "C:\\BBS\\DLS (file board path) is a file"},
      {{"ARCS", true}, "is a symbolic link"},
      {{"PROT", false}, "is a file"},
      {{"FMAIL", true}, "C:\\BBS\\FMAIL (attach directory) is a symbolic link"},
  };
  // Lies beside the home directory, so removing that between cases leaves it; remove_all deletes a
  // link itself and doesn't follow it.
  fs::create_directory(drive_.Path() / "ELSEWHERE");
  testsupport::ForEachCase(cases, [&](const auto& in, const std::string& refusal) {
    const auto& [name, link] = in;
    fs::remove_all(Home());
    SetUp();
    if (link) {
      fs::create_directory_symlink(drive_.Path() / "ELSEWHERE", Home() / name);
    } else {
      WriteFileBytes(Home() / name, "a file");
    }
    // Taken after the obstacle is placed, so the comparison at the end also shows that the file or
    // link was left alone.
    const auto before = SnapshotTree(drive_.Path());
    RunOptions options;
    // This run gets its answers from the option, not from piped keys.
    options.args = {"--defaults"};
    options.cwd = Home();
    options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
    const auto run = morvane::testsupport::RunBuiltProgram(SETUP_EXE, options);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(refusal), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Nothing was written."), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("Installation complete"), std::string::npos);
    EXPECT_EQ(SnapshotTree(drive_.Path()), before);
  });
}

TEST_F(InstallTest, SecondRunOverAnExistingInstallationRewritesTheFilesInTheSameTree) {
  ASSERT_EQ(Install(kAcceptEverything).exitCode, 0);
  // Stands for data that changed after the first installation; the second run overwrites it, and
  // the undo must bring back exactly this text.
  WriteFileBytes(Home() / "DATA" / "USERS.DAT", "changed since");
  std::vector<std::string> dirs;
  for (const auto& [name, bytes] : SnapshotTree(Home())) {
    // The history is left out because the second run adds its own entry there, which would make
    // the lists differ.
    if (name.back() == '/' && name.rfind("MVHIST/", 0) != 0) dirs.push_back(name);
  }
  // "Proceed? " answered with Enter, then as before.
  const auto run = Install(kProceedAndAcceptEverything);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> dirsAfter;
  for (const auto& [name, bytes] : SnapshotTree(Home())) {
    if (name.back() == '/' && name.rfind("MVHIST/", 0) != 0) dirsAfter.push_back(name);
  }
  EXPECT_EQ(dirsAfter, dirs);
  ExpectDefaultFiles("TRELM", "QUARN");
  // The files the run replaced are in its history entry: the undo gives them back.
  const auto undo = Undo();
  // The undo names no entry, and the check after it shows that it took back the second run, not
  // the first.
  ASSERT_EQ(undo.exitCode, 0) << undo.err;
  EXPECT_EQ(ReadFileBytes(Home() / "DATA" / "USERS.DAT"), "changed since");
}

TEST_F(InstallTest, FilesThatAreNoRegularFilesAreRefusedAtOnce) {
  for (const auto kind : morvane::testsupport::kOddFiles) {
    SCOPED_TRACE(morvane::testsupport::OddFileName(kind));
    {
      SCOPED_TRACE("distributed files: left where they are, the installation goes on");
      // A separate drive is used because the fixture's home already holds main.mnu and MORVSTR.CTL
      // as regular files, and the odd ones need those names.
      ScratchDir drive;
      fs::create_directory(drive.Path() / "BBS");
      const fs::path home = drive.Path() / "BBS";
      WriteFileBytes(home / "ALT.MN2", "menu 2");
      morvane::testsupport::MakeOddFile(home / "main.mnu", kind);
      morvane::testsupport::MakeOddFile(home / "MORVSTR.CTL", kind);
      RunOptions options;
      options.input = kAcceptEverything;
      options.cwd = home;
      options.env = {{"MORVANE_DRIVE_C", drive.Path().string()}};
      // Opening a named pipe that has no writer can block forever; the limit turns such a hang
      // into a failed exit code.
      options.timeoutSeconds = 30;  // killed then: exit code 137
      const auto run = morvane::testsupport::RunBuiltProgram(SETUP_EXE, options);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_TRUE(fs::is_symlink(home / "main.mnu") || fs::is_fifo(home / "main.mnu"));
      EXPECT_TRUE(fs::is_symlink(home / "MORVSTR.CTL") || fs::is_fifo(home / "MORVSTR.CTL"));
      // symlink_status doesn't follow links, so even a dangling link moved to this place would
      // count as existing and fail the check.
      EXPECT_FALSE(fs::exists(fs::symlink_status(home / "MENUS" / "MAIN.MNU")));
      EXPECT_FALSE(fs::exists(fs::symlink_status(home / "DATA" / "MORVSTR.CTL")));
      // The regular file next to the odd ones is still moved, so they don't stop the rest.
      EXPECT_EQ(ReadFileBytes(home / "MENUS" / "ALT.MN2"), "menu 2");
    }
    {
      SCOPED_TRACE("the main configuration: neither taken for absent nor written through");
      ScratchDir drive;
      fs::create_directory(drive.Path() / "BBS");
      const fs::path home = drive.Path() / "BBS";
      morvane::testsupport::MakeOddFile(home / "MORVANE.DAT", kind);
      RunOptions options;
      options.input = kAcceptEverything;
      options.cwd = home;
      options.env = {{"MORVANE_DRIVE_C", drive.Path().string()}};
      options.timeoutSeconds = 30;
      const auto run = morvane::testsupport::RunBuiltProgram(SETUP_EXE, options);
      // The exit code equals the number in the runtime error. The message gives the file's name in
      // lower case, as kMainConfig spells it, though the file on disk is MORVANE.DAT.
      EXPECT_EQ(run.exitCode, 5) << run.err;
      EXPECT_EQ(morvane::testsupport::FirstLine(run.err), "Runtime error 5 at open morvane.dat\n");
      EXPECT_EQ(run.out.find("already exists"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace morvane::setup
