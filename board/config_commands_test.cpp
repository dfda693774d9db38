// morvane config through the real program, on a board SETUP installed and on one whose
// user files R2M converted: every kind of field config set takes and refuses, with the
// bytes expected at the field's offset in MORVANE.DAT, the passwords never shown, and a
// new data folder with and without its data files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board/test_user_boards.h"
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

// Builds the stored form of a text field: a length byte, the characters, then zero bytes up to
// capacity + 1 bytes in all. Text("MAIN", 8) is 04, M A I N and four zeros, nine bytes. The
// replace swaps equal lengths, so the size holds as long as the text is no longer than the
// capacity.
std::string Text(const std::string& text, std::size_t capacity) {
  std::string field(capacity + 1, '\0');
  field[0] = static_cast<char>(text.size());
  field.replace(1, text.size(), text);
  return field;
}

// The parameter names a board template. gtest builds a new fixture for each test, so a test works
// on its own copy of the board, while the runs within one test share that copy and see each
// other's changes.
class ConfigCommand : public ::testing::TestWithParam<std::string> {
 protected:
  // The template is copied to the root of the scratch drive, so its BBS folder becomes C:\BBS for
  // the program. Tests change the copy and leave the template as it was for the next one.
  void SetUp() override {
    fs::copy(UserBoards::Get().Template(GetParam()), drive_.Path(), fs::copy_options::recursive);
  }
  fs::path Home() const { return drive_.Path() / "BBS"; }
  fs::path Config() const { return Home() / "MORVANE.DAT"; }
  // Runs the built program with "config" put before the given arguments, from the board's folder.
  // MORVANE_DRIVE_C makes the scratch folder drive C:, so C:\BBS\DATA is BBS/DATA below it. No
  // other drive is mapped here, which the D:\ARCS case relies on. The input becomes the program's
  // standard input.
  ProgramRun Run(std::vector<std::string> args, std::string input = {}) const {
    RunOptions options;
    options.args = {"config"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.cwd = Home();
    options.input = std::move(input);
    options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
    return morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
  }
  ScratchDir drive_;
};

INSTANTIATE_TEST_SUITE_P(Boards, ConfigCommand, ::testing::Values("setup", "r2m"));

// An accepted value: the bytes it leaves at an offset of MORVANE.DAT.
struct Stored {
  // Counted from the start of MORVANE.DAT. For a text field this is the place of its length byte,
  // not of its first character.
  std::size_t offset;
  // The field at its full width, padding included, since the test overwrites exactly this many
  // bytes of the old file to get the expected one.
  std::string bytes;
};

TEST_P(ConfigCommand, SetStoresEachKindOfFieldAsSetupWould) {
  // Offsets follow from the field widths: a folder takes 80 bytes, so ArcsPath at 560 is followed
  // by ProtPath at 640 and BbsName at 720. A profile takes 62 bytes from 3243, so
  // AccessProfiles[2].Level1 is at 3243 + 124 + 26. Numbers are little-endian: 9600 is hex 2580,
  // stored 80 25 00 00. In the flags @ is bit 0, so "ab" sets bits 1 and 2, which gives 06.
  // Strings with zero bytes need an explicit length, or they would end at the first zero.
  const testsupport::TestCase<std::string, Stored> accepted[] = {
      // Folders: upper case, one trailing backslash; the attach folder as given.
      {"ArcsPath=c:\\bbs\\prot", {560, Text("C:\\BBS\\PROT\\", 79)}},
      {"ProtPath=C:\\BBS\\ARCS\\\\", {640, Text("C:\\BBS\\ARCS\\", 79)}},
      {"AttachPath=c:\\bbs\\misc", {8131, Text("C:\\BBS\\MISC", 79)}},
      {"MenusPath=C:\\", {160, Text("C:\\", 79)}},
      {"SwapPath=", {8211, Text("", 79)}},
      // Texts as typed, within their capacity, in the PC character set.
      {"BbsName=The Night Owl", {720, Text("The Night Owl", 80)}},
      {"SysopName=Ann L\xC3\xA9", {814, Text("Ann L\x82", 30)}},
      {"BbsName=" + std::string(80, 'N'), {720, Text(std::string(80, 'N'), 80)}},
      // Passwords in upper case; the third one may be empty.
      {"SysopPassword=new pw", {857, Text("NEW PW", 20)}},
      {"SystemPassword=" + std::string(20, 'q'), {899, Text(std::string(20, 'Q'), 20)}},
      {"Password878=", {878, Text("", 20)}},
      // Numbers by the range of their field.
      {"Value928=9600", {928, std::string("\x80\x25\x00\x00", 4)}},
      {"Value845=-1", {845, std::string("\xFF\xFF", 2)}},
      {"Value855=255", {855, std::string("\xFF", 1)}},
      // Names of files the board opens, dates, sets, a field of a profile.
      {"StartMenu=main", {3925, Text("MAIN", 8)}},
      {"BulletinFile=", {3934, Text("", 8)}},
      {"AccessProfiles[0].StartMenu=new", {3243 + 53, Text("NEW", 8)}},
      {"AccessProfiles[1].ARFlags=ab", {3243 + 62 + 28, std::string("\x06\x00\x00\x00", 4)}},
      {"AccessProfiles[2].Level1=200", {3243 + 124 + 26, std::string("\xC8", 1)}},
      {"Date995=01/02/27", {995, Text("01/02/27", 8)}},
      {"LevelTables[0]=" +
           [] {
             // Gives all 256 entries, "7,0,0,...". Each is stored in two bytes, so the table is 07
             // followed by 511 zeros, 512 bytes together.
             std::string list = "7";
             for (int i = 1; i < 256; ++i) list += ",0";
             return list;
           }(),
       {3958, std::string("\x07", 1) + std::string(511, '\0')}},
  };
  // The cases run one after another on the same board, so the file is read anew before each one
  // and the expected bytes build on what the earlier cases left.
  testsupport::ForEachCase(accepted, [&](const std::string& assignment, const Stored& stored) {
    const std::string before = ReadFileBytes(Config());
    const auto run = Run({"set", assignment});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("MORVANE.DAT: "), 0u) << run.out;
    // One newline means one report line on standard output for the one field set.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    std::string expected = before;
    expected.replace(stored.offset, stored.bytes.size(), stored.bytes);
    const std::string after = ReadFileBytes(Config());
    ASSERT_EQ(after.size(), 8316u);
    // Comparing the whole file catches a write outside the field as well as a wrong value in it.
    // EXPECT_TRUE on the comparison keeps thousands of binary bytes out of a failure message.
    EXPECT_TRUE(after == expected) << "only the field's bytes change";
  });
}

TEST_P(ConfigCommand, SetRefusesWhatSetupWouldRefuse) {
  // Read once for the whole test, since none of the runs below may change the file.
  const std::string before = ReadFileBytes(Config());
  const testsupport::TestCase<std::string, std::string> refused[] = {
      {"ArcsPath=C:\\NOPE", "the folder C:\\NOPE (host "},
      {"ArcsPath=C:\\BBS\\DATA\\USERS.DAT", "does not exist: make it first"},
      {"ArcsPath=D:\\ARCS", "drive D: is mapped to no host folder"},
      {"ArcsPath=C:\\BBS\\DA*TA", "\"DA*TA\" holds \"*\""},
      {"ArcsPath=C:\\BBS\\NUL", "DOS device name"},
      {"ArcsPath=C:\\BBS" +
           [] {
             // Nine folders of 8 letters keep within the limit for a single name, so the total
             // length is what fails: 6 for C:\BBS, 9 times 9 for the folders and 1 for the closing
             // backslash make 88.
             std::string deep;
             for (int i = 0; i < 9; ++i) deep += "\\AAAAAAAA";
             return deep;
           }(),
       "the path has 88 characters; the board keeps 79"},
      {"ArcsPath=C:\\" + std::string(9, 'A'), "more than 8 characters"},
      {"ArcsPath=", "the board needs this folder"},
      {"BbsName=" + std::string(81, 'N'), "over the capacity of 80"},
      {"SysopPassword=" + std::string(21, 'p'), "over the 20"},
      {"SysopPassword=caf\xC3\xA9", "printable ASCII"},
      {"SystemPassword=", "the board needs this password"},
      {"Value855=256", "256 is out of range"},
      {"Value845=40000", "40000 is out of range"},
      {"Value928=fast", "is no number"},
      {"StartMenu=MAIN.MNU", "names no file the board can open"},
      {"StartMenu=", "names no file the board can open"},
      {"AccessProfiles[0].ARFlags=+1", "outside @ to _"},
      {"Date995=1/2/27", "is no date MM/DD/YY"},
      {"Date8054=2027-01-02", "is no date MM/DD/YY"},
      {"BulletinFile=BULLETINS", "names no file the board can open"},
      {"AccessProfiles[3].StartMenu=NEW.MNU", "names no file the board can open"},
      {"Spare965=1", "spare bytes"},
      {"Bogus=1", "no field named \"Bogus\""},
      {"BbsName", "is no FIELD=VALUE"},
  };
  testsupport::ForEachCase(refused, [&](const std::string& assignment, const std::string& message) {
    // A valid change comes before the refused one. The unchanged file then shows that one bad
    // value stops the whole run, not just its own field.
    const auto run = Run({"set", "BbsName=Changed", assignment});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(ReadFileBytes(Config()) == before);
  });
  const auto dry = Run({"set", "BbsName=Changed", "--dry-run"});
  EXPECT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_NE(dry.out.find("would set BbsName A New Morvane BBS -> Changed; nothing written"),
            std::string::npos)
      << dry.out;
  EXPECT_TRUE(ReadFileBytes(Config()) == before);
  // The board already has this name, so the run also shows that the dry run above left it alone.
  const auto same = Run({"set", "BbsName=A New Morvane BBS"});
  EXPECT_NE(same.out.find("nothing to change"), std::string::npos) << same.out;
}

TEST_P(ConfigCommand, PasswordsAreNeverShownUnlessAskedFor) {
  const auto shown = Run({"show"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.out.find("DataPath=C:\\BBS\\DATA\\\n"), 0u) << shown.out;
  EXPECT_NE(shown.out.find("SysopPassword=(hidden, 5 characters; --secrets shows it)\n"),
            std::string::npos)
      << shown.out;
  EXPECT_EQ(shown.out.find("TRELM"), std::string::npos);
  EXPECT_EQ(shown.out.find("QUARN"), std::string::npos);
  // Field names are matched in any letter case, but the output uses the field's own spelling, in
  // the order asked for.
  const auto secrets = Run({"show", "SysopPassword", "systempassword", "--secrets"});
  EXPECT_EQ(secrets.out, "SysopPassword=TRELM\nSystemPassword=QUARN\n");

  // The first line of standard input is the password, and the second must not become part of it.
  const auto set = Run({"set", "--password-stdin", "SystemPassword"}, "hush up\nignored\n");
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.out, "MORVANE.DAT: set SystemPassword (hidden)\n");
  EXPECT_EQ(set.err.find("HUSH"), std::string::npos);
  // 21 bytes from 899 are the whole field: the length byte and 20 characters, zero-filled after
  // HUSH UP.
  EXPECT_EQ(ReadFileBytes(Config()).substr(899, 21), Text("HUSH UP", 20));
  EXPECT_EQ(Run({"show", "SystemPassword", "--secrets"}).out, "SystemPassword=HUSH UP\n");

  // What config show prints, config set takes back without a change.
  const auto archivers = Run({"show", "Archivers[1]"});
  std::vector<std::string> lines = {"set"};
  // Turns each printed line into one argument of a single set run. The loop relies on every line
  // ending in a newline: without one, npos + 1 wraps to 0 and it would start over.
  for (std::size_t at = 0; at < archivers.out.size();) {
    const std::size_t end = archivers.out.find('\n', at);
    lines.push_back(archivers.out.substr(at, end - at));
    at = end + 1;
  }
  // "set" is one of the entries, so more than 5 means at least five fields make the round trip.
  ASSERT_GT(lines.size(), 5u);
  EXPECT_NE(Run(lines).out.find("nothing to change"), std::string::npos);

  const testsupport::TestCase<std::vector<std::string>, std::string> usage[] = {
      {{"set", "--password-stdin", "BbsName"}, "takes SysopPassword or SystemPassword"},
      {{"set", "SysopPassword=X", "--password-stdin", "SysopPassword"}, "both give it"},
      {{"set"}, "give FIELD=VALUE or --password-stdin FIELD"},
      {{"get"}, "morvane config"},
  };
  testsupport::ForEachCase(usage, [&](const std::vector<std::string>& args, const std::string& m) {
    // A line waits on standard input, so the refusals are not for want of a password. Wrong usage
    // exits with 2, a refused value with 1.
    const auto run = Run(args, "x\n");
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(m), std::string::npos) << run.err;
  });
}

// The board's history keeps the run's command line; a password field's value (its name
// in any letter case) is kept as "(hidden)", any other field's as given.
TEST_P(ConfigCommand, TheHistoryKeepsNoPasswordOfTheCommandLine) {
  const auto set = Run({"set", "sysoppassword=Hushhush1", "Password878=Hushhush2",
                        "SYSTEMPASSWORD=Hushhush3", "BbsName=Quiet Board"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  std::string kept;
  // Gathers the manifests at any depth below MVHIST, so the search covers every entry of the
  // history.
  for (const auto& entry : fs::recursive_directory_iterator(Home() / "MVHIST")) {
    if (entry.path().filename() == "MANIFEST.TXT") kept += ReadFileBytes(entry.path());
  }
  // Leaving out the first letter matches both "Hushhush" and "hushhush". The searches that follow
  // must find something, so an empty history cannot pass.
  EXPECT_EQ(kept.find("ushhush"), std::string::npos) << kept;
  for (const char* hidden :
       {"sysoppassword=(hidden)", "Password878=(hidden)", "SYSTEMPASSWORD=(hidden)"}) {
    EXPECT_NE(kept.find(hidden), std::string::npos) << hidden << "\n" << kept;
  }
  EXPECT_NE(kept.find("BbsName=Quiet Board"), std::string::npos) << kept;
}

TEST_P(ConfigCommand, ANewDataFolderTakesTheDataFilesWhenAskedTo) {
  const fs::path oldData = Home() / "DATA";
  const fs::path newData = Home() / "NEWDATA";
  fs::create_directories(newData);
  const std::string users = ReadFileBytes(oldData / "USERS.DAT");
  const std::string config = ReadFileBytes(Config());
  // Counted before anything moves, because the program's messages must state this number.
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(oldData)) {
    if (e.path().filename() != "MVLOCK.DAT") ++files;  // the lock stays with its folder
  }

  // Not on a terminal and without --move-data, the files are not left behind.
  const auto refused = Run({"set", "DataPath=C:\\BBS\\NEWDATA"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("give --move-data to move them there"), std::string::npos)
      << refused.err;
  EXPECT_TRUE(ReadFileBytes(Config()) == config);

  // A file of the same name there: nothing moves.
  WriteFileBytes(newData / "comm.dat", "mine");
  const auto clash = Run({"set", "DataPath=C:\\BBS\\NEWDATA", "--move-data"});
  EXPECT_EQ(clash.exitCode, 1);
  // The file was written as comm.dat and is reported as COMM.DAT: names clash regardless of letter
  // case, as on DOS, even where the host tells the two apart.
  EXPECT_NE(clash.err.find("holds files of the same names already (COMM.DAT)"), std::string::npos)
      << clash.err;
  EXPECT_TRUE(ReadFileBytes(Config()) == config);
  EXPECT_TRUE(fs::exists(oldData / "USERS.DAT"));
  // Without this the real move below would meet the same clash.
  fs::remove(newData / "comm.dat");

  const auto dry = Run({"set", "DataPath=C:\\BBS\\NEWDATA", "--move-data", "--dry-run"});
  EXPECT_NE(dry.out.find("would move " + std::to_string(files) + " data files"), std::string::npos)
      << dry.out;
  EXPECT_TRUE(fs::exists(oldData / "USERS.DAT"));

  const auto moved = Run({"set", "DataPath=C:\\BBS\\NEWDATA", "--move-data"});
  ASSERT_EQ(moved.exitCode, 0) << moved.err;
  EXPECT_EQ(moved.out, "MORVANE.DAT: set DataPath C:\\BBS\\DATA\\ -> C:\\BBS\\NEWDATA\\; " +
                           std::to_string(files) +
                           " data files moved from C:\\BBS\\DATA\\ to C:\\BBS\\NEWDATA\\\n");
  std::string expected = config;
  // DataPath is the first field, 80 bytes from offset 0. The new path has 15 characters, so its
  // length byte is 0F, and the zero fill leaves nothing of the old path behind.
  expected.replace(0, 80, Text("C:\\BBS\\NEWDATA\\", 79));
  EXPECT_TRUE(ReadFileBytes(Config()) == expected);
  EXPECT_TRUE(ReadFileBytes(newData / "USERS.DAT") == users);
  EXPECT_FALSE(fs::exists(oldData / "USERS.DAT"));
  // The account commands find the board's files in their new place.
  RunOptions options;
  // Set up by hand because Run puts "config" before its arguments.
  options.args = {"user", "list", "--csv"};
  options.cwd = Home();
  options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
  const auto list = morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
  EXPECT_EQ(list.exitCode, 0) << list.err;

  // Back to a folder that holds them already (moved by hand): the path alone changes.
  for (const auto& e : fs::directory_iterator(newData)) {
    if (e.path().filename() != "MVLOCK.DAT") fs::rename(e.path(), oldData / e.path().filename());
  }
  // No --move-data is needed here, unlike in the first run, and the report has no part about moved
  // files.
  const auto back = Run({"set", "DataPath=C:\\BBS\\DATA\\"});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_EQ(back.out, "MORVANE.DAT: set DataPath C:\\BBS\\NEWDATA\\ -> C:\\BBS\\DATA\\\n");
  EXPECT_TRUE(ReadFileBytes(Config()) == config);
}

// A change of the settings is an entry of the board's history: the undo puts
// MORVANE.DAT and the moved data files back.
TEST_P(ConfigCommand, TheUndoPutsTheSettingsAndTheDataFilesBack) {
  // The folder must exist first, since config set refuses a path whose folder is missing.
  fs::create_directories(Home() / "NEWDATA");
  const std::string config = ReadFileBytes(Config());
  const std::string users = ReadFileBytes(Home() / "DATA" / "USERS.DAT");
  // Two settings and a file move in one run, so that a single undo has to take back all of it.
  const auto run = Run({"set", "BbsName=Elsewhere", "DataPath=C:\\BBS\\NEWDATA", "--move-data"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The hint goes to standard error, which leaves standard output to the report that other tests
  // compare exactly.
  EXPECT_NE(run.err.find("Undo: morvane undo "), std::string::npos) << run.err;
  // Makes sure the files really left, or finding them after the undo would prove nothing.
  ASSERT_FALSE(fs::exists(Home() / "DATA" / "USERS.DAT"));

  RunOptions options;
  options.args = {"undo"};
  options.cwd = Home();
  options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
  const auto undo = morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
  ASSERT_EQ(undo.exitCode, 0) << undo.err;
  EXPECT_TRUE(ReadFileBytes(Config()) == config);
  EXPECT_TRUE(ReadFileBytes(Home() / "DATA" / "USERS.DAT") == users);
  // The undo must move the files, not copy them: none may stay in the new folder.
  EXPECT_FALSE(fs::exists(Home() / "NEWDATA" / "USERS.DAT"));
}

}  // namespace
}  // namespace morvane::board
