// Every program on a board that other users of the host can write to, run as root as
// sysops run them: a symbolic link that another user planted at a name a program
// writes, or in place of the data folder, is refused with run-time error 5 naming the
// link, and nothing it leads to changes; the sysop's own link to a data folder
// elsewhere works. Files keep their owner, group and mode through a replace, a move and
// a load; a new file in a folder of another user is that user's; a file of passwords
// shows nothing to others. A program started with descriptor 0, 1 or 2 closed ends as
// it does with /dev/null there.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/testsupport.h"

namespace morvane::testsupport {
namespace {

namespace fs = std::filesystem;

// A user of the host who is neither root nor the owner of the board's folders.
constexpr uid_t kStranger = 12345;
constexpr gid_t kStrangersGroup = 12346;

// One program run as the sysop starts it, in the board's home folder.
struct ProgramRunSpec {
  const char* what;
  const char* exe;
  const char* home;               // below the drive's root: "BBS" (installed) or "RG" (Renegade)
  std::vector<std::string> args;  // "@" at the start stands for the drive's root
  std::string keys;
  int failureExitCode;  // what a run-time error ends it with
};

const ProgramRunSpec kSetup{"SETUP --defaults --reinstall", SETUP_EXE, "BBS",
                            {"--defaults", "--reinstall"},  "",        5};
const ProgramRunSpec kFreshSetup{"SETUP --defaults", SETUP_EXE, "NEW", {"--defaults"}, "", 5};
const ProgramRunSpec kR2m{"R2M", R2M_EXE, "RG", {}, "y\n", 5};
const ProgramRunSpec kMvstr{"MVSTR", MVSTR_EXE, "BBS", {}, "", 5};
const ProgramRunSpec kExport{"MVSTR /EXPORT 5", MVSTR_EXE, "BBS", {"/EXPORT", "5"}, "", 5};
// The sysop's account holds every flag: taking one away changes it.
const ProgramRunSpec kMvflags{"MVFLAGS", MVFLAGS_EXE, "BBS", {}, "2G\nQ", 5};
const ProgramRunSpec kLoad{
    "morvane load", MORVANE_EXE, "BBS", {"load", "@/users.json", "DATA/USERS.DAT"}, "", 1};
const ProgramRunSpec kUserSet{
    "morvane user set", MORVANE_EXE, "BBS", {"user", "set", "SYSOP", "StartMenu=MAIN"}, "", 1};
const ProgramRunSpec kReindex{"morvane user reindex", MORVANE_EXE, "BBS",
                              {"user", "reindex"},    "",          1};

ProgramRun RunIn(const fs::path& root, const ProgramRunSpec& p, int timeoutSeconds = 60) {
  RunOptions options;
  for (const std::string& arg : p.args) {
    options.args.push_back(arg.starts_with('@') ? root.string() + arg.substr(1) : arg);
  }
  options.input = p.keys;
  options.cwd = root / p.home;
  options.env = {{"MORVANE_DRIVE_C", root.string()}};
  options.timeoutSeconds = timeoutSeconds;
  return RunBuiltProgram(p.exe, options);
}

// A drive C: that holds two boards: BBS, installed by SETUP with its strings compiled
// (STRING.DAT, STRING0.DAT and STRING5.DAT), a start menu in the home to move and, beside
// the board, users.json, a document of show --json that differs from USERS.DAT; and RG,
// a Renegade board for R2M. Made once, copied for each case.
class SharedHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    template_ = new ScratchDir;
    const fs::path root = template_->Path();
    const fs::path home = root / "BBS";
    fs::create_directories(home);
    fs::copy_file(fs::path(MORVANE_SOURCE_DIR) / "strcomp/sample/MORVSTR.CTL",
                  home / "MORVSTR.CTL");
    WriteFileBytes(home / "LOGON.MNU", "menu\r\n");
    const ProgramRunSpec install{"SETUP", SETUP_EXE, "BBS", {"--defaults"}, "", 0};
    ASSERT_EQ(RunIn(root, install).exitCode, 0);
    fs::copy_file(home / "DATA" / "MORVSTR.CTL", home / "DATA" / "MORVSTR0.CTL");
    ASSERT_EQ(RunIn(root, kMvstr).exitCode, 0);
    fs::copy_file(home / "DATA" / "STRING.DAT", home / "DATA" / "STRING5.DAT");
    WriteFileBytes(home / "LOGON.MNU", "new menu\r\n");
    const ProgramRunSpec show{"show", MORVANE_EXE, "BBS", {"show", "--json", "DATA/USERS.DAT"}, "",
                              0};
    const ProgramRun document = RunIn(root, show);
    ASSERT_EQ(document.exitCode, 0) << document.err;
    WriteFileBytes(root / "users.json", document.out);
    const ProgramRunSpec change{
        "set", MORVANE_EXE, "BBS", {"user", "set", "SYSOP", "StartMenu=OLD"}, "", 0};
    ASSERT_EQ(RunIn(root, change).exitCode, 0);

    // A home that holds a distribution and no board yet.
    fs::create_directory(root / "NEW");
    WriteFileBytes(root / "NEW" / "LOGON.MNU", "menu\r\n");

    RunOptions renegade;
    renegade.args = {(root / "RG").string(), "C:\\RG\\DATA\\"};
    renegade.cwd = root;
    ASSERT_EQ(RunBuiltProgram(MAKE_RENEGADE_BOARD_EXE, renegade).exitCode, 0);
  }

  static void TearDownTestSuite() {
    delete template_;
    template_ = nullptr;
  }

  void SetUp() override { ASSERT_NE(template_, nullptr); }

  // A fresh copy of the two boards.
  std::unique_ptr<ScratchDir> FreshDrive() const {
    auto drive = std::make_unique<ScratchDir>();
    fs::copy(template_->Path(), drive->Path(), fs::copy_options::recursive);
    return drive;
  }

  static ScratchDir* template_;
};

ScratchDir* SharedHostTest::template_ = nullptr;

// Files and links of other users are made by root, and only root's programs may give a
// file another owner.
#define RequireRoot()                                             \
  do {                                                            \
    if (::geteuid() != 0) GTEST_SKIP() << "needs to run as root"; \
  } while (false)

void Own(const fs::path& path, uid_t uid, gid_t gid) {
  ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
}

// Gives a folder and everything below it to a user, as the board's own account has it;
// the drive's root (made for root alone) is opened for it to pass through.
void OwnTree(const fs::path& root, const fs::path& top, uid_t uid, gid_t gid) {
  ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
  Own(top, uid, gid);
  for (const auto& e : fs::recursive_directory_iterator(top)) Own(e.path(), uid, gid);
}

struct stat StatOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The names a run leaves beside the board's files that no program should: temporary
// files of a replace.
std::vector<std::string> Temporaries(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().filename().string().ends_with(".part")) found.push_back(e.path().string());
  }
  return found;
}

struct PlantedLink {
  const ProgramRunSpec* program;
  std::string name;  // below the home; "DATA" is the data folder itself
  std::string errorLine;
};

void PrintTo(const PlantedLink& c, std::ostream* os) {
  *os << c.program->what << ", link at " << c.name;
}

// A link owned by another user at each name a program writes, leading to the file that
// was there (or to a name where nothing is, which must stay so), or in place of the
// data folder: error 5 at the name, the host line names the link, nothing outside the
// board changes and the link stays.
TEST_F(SharedHostTest, PlantedLinksAreRefusedAndWhatTheyLeadToStaysAsItWas) {
  RequireRoot();
  const PlantedLink cases[] = {
      {&kSetup, "MORVANE.DAT", "Runtime error 5 at open morvane.dat"},
      // Refused where SETUP replaces the file (the history keeps the old one there).
      {&kSetup, "DATA/USERS.DAT", "Runtime error 5 at create C:\\BBS\\DATA\\users.dat"},
      {&kSetup, "MENUS/LOGON.MNU", "Runtime error 5 at create C:\\BBS\\MENUS\\LOGON.MNU"},
      {&kSetup, "DATA", "Runtime error 5 at find C:\\BBS\\DATA\\automail.dat"},
      {&kFreshSetup, "MORVANE.DAT", "Runtime error 5 at open morvane.dat"},
      {&kFreshSetup, "DATA", "Runtime error 5 at find C:\\NEW\\DATA\\automail.dat"},
      {&kR2m, "DATA/USERS.MVD", "Runtime error 5 at create C:\\RG\\DATA\\USERS.MVD"},
      {&kR2m, "DATA/USERS.NEX", "Runtime error 5 at create C:\\RG\\DATA\\USERS.NEX"},
      {&kR2m, "DATA/MBOARDS.DAT", "Runtime error 5 at create C:\\RG\\DATA\\MBOARDS.DAT"},
      {&kR2m, "DATA", "Runtime error 5 at open C:\\RG\\DATA\\FBASES.DAT"},
      {&kMvstr, "DATA/STRING0.DAT", "Runtime error 5 at open C:\\BBS\\DATA\\STRING0.DAT"},
      {&kMvstr, "DATA", "Runtime error 5 at open C:\\BBS\\DATA\\MORVSTR0.CTL"},
      {&kExport, "DATA/MORVSTR5.CTL", "Runtime error 5 at create C:\\BBS\\DATA\\MORVSTR5.CTL"},
      {&kExport, "DATA", "Runtime error 5 at open C:\\BBS\\DATA\\STRING5.DAT"},
      {&kMvflags, "DATA/USERS.DAT", "Runtime error 5 at open C:\\BBS\\DATA\\users.dat"},
      {&kMvflags, "DATA", "Runtime error 5 at open C:\\BBS\\DATA\\users.dat"},
      {&kLoad, "DATA/USERS.DAT", "Runtime error 5 at open DATA/USERS.DAT"},
      {&kLoad, "DATA", "Runtime error 5 at open DATA/USERS.DAT"},
      {&kUserSet, "DATA/USERS.DAT", "Runtime error 5 at open C:\\BBS\\DATA\\USERS.DAT"},
      {&kUserSet, "DATA", "Runtime error 5 at open C:\\BBS\\DATA\\USERS.DAT"},
      {&kReindex, "DATA/USERS.IDX", "Runtime error 5 at open C:\\BBS\\DATA\\USERS.IDX"},
  };
  for (const PlantedLink& c : cases) {
    for (const bool toNothing : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(c) + (toNothing ? " to nothing" : ""));
      const auto drive = FreshDrive();
      const fs::path root = drive->Path();
      const fs::path link = root / c.program->home / c.name;
      const fs::path elsewhere = root / "ELSEWHERE";
      fs::create_directory(elsewhere);
      const fs::path target = elsewhere / (toNothing ? "NOTHING" : "TARGET");
      if (toNothing) {
        fs::remove_all(link);
      } else if (fs::exists(link)) {
        fs::rename(link, target);
      } else {
        WriteFileBytes(target, "outside the board");
      }
      fs::create_symlink(target, link);
      Own(link, kStranger, kStrangersGroup);
      const auto before = SnapshotTree(elsewhere);

      const ProgramRun run = RunIn(root, *c.program);
      EXPECT_EQ(run.exitCode, c.program->failureExitCode) << run.err;
      EXPECT_EQ(FirstLine(run.err), c.errorLine + "\n");
      EXPECT_NE(run.err.find("\nC:\\"), std::string::npos) << "a host line of its own: " << run.err;
      EXPECT_NE(run.err.find("The symbolic link " + link.string() + " belongs to user 12345,"),
                std::string::npos)
          << run.err;
      EXPECT_TRUE(SnapshotTree(elsewhere) == before) << "written through the link";
      EXPECT_EQ(fs::read_symlink(link), target);
      EXPECT_EQ(Temporaries(root), std::vector<std::string>{});
    }
  }
}

// The sysop's own link (root's) from the data folder to one elsewhere is followed: each
// program does its work there and the link stays.
TEST_F(SharedHostTest, TheSysopsOwnLinkToADataFolderElsewhereWorks) {
  RequireRoot();
  for (const ProgramRunSpec* p :
       {&kFreshSetup, &kSetup, &kR2m, &kMvstr, &kExport, &kMvflags, &kLoad, &kUserSet, &kReindex}) {
    SCOPED_TRACE(p->what);
    const auto drive = FreshDrive();
    const fs::path root = drive->Path();
    const fs::path data = root / p->home / "DATA";
    const fs::path elsewhere = root / "DISK2" / "DATA";
    fs::create_directory(root / "DISK2");
    // What a run writes whole whatever it held, spoilt, so that the run shows there.
    if (p == &kMvstr) WriteFileBytes(data / "STRING0.DAT", "spoilt");
    if (p == &kReindex) WriteFileBytes(data / "USERS.IDX", "spoilt");
    if (fs::exists(data)) {
      fs::rename(data, elsewhere);
    } else {
      fs::create_directory(elsewhere);  // a fresh install's data folder, made beforehand
    }
    fs::create_directory_symlink(elsewhere, data);
    // The board and the disk belong to the board's own account, the link to root: a
    // link of a trusted user is followed, and the files are written with the owner's
    // rights.
    OwnTree(root, root / p->home, kStranger, kStrangersGroup);
    OwnTree(root, root / "DISK2", kStranger, kStrangersGroup);
    Own(data, 0, 0);
    const auto before = SnapshotTree(elsewhere);

    const ProgramRun run = RunIn(root, *p);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(SnapshotTree(elsewhere) == before) << "nothing was written through the link";
    EXPECT_TRUE(fs::is_symlink(data));
    EXPECT_EQ(Temporaries(root), std::vector<std::string>{});
  }
}

struct KeptRights {
  const ProgramRunSpec* program;
  std::string file;       // below the home
  bool spoilt;            // made to hold other bytes first, which the run writes over whole
  bool secret;            // holds passwords: left with no bits for others
  std::string errorLine;  // when the file is a stranger's
};

void PrintTo(const KeptRights& c, std::ostream* os) { *os << c.program->what << " on " << c.file; }

const KeptRights kKeptRights[] = {
    {&kSetup, "MORVANE.DAT", true, true, "Runtime error 5 at create morvane.dat"},
    {&kSetup, "DATA/USERS.DAT", true, true, "Runtime error 5 at create C:\\BBS\\DATA\\users.dat"},
    {&kSetup, "MENUS/LOGON.MNU", false, false,
     "Runtime error 5 at create C:\\BBS\\MENUS\\LOGON.MNU"},
    {&kR2m, "DATA/USERS.MVD", true, true, "Runtime error 5 at create C:\\RG\\DATA\\USERS.MVD"},
    {&kMvstr, "DATA/STRING0.DAT", true, false,
     "Runtime error 5 at write C:\\BBS\\DATA\\STRING0.DAT"},
    {&kExport, "DATA/MORVSTR5.CTL", true, false,
     "Runtime error 5 at create C:\\BBS\\DATA\\MORVSTR5.CTL"},
    {&kMvflags, "DATA/USERS.DAT", false, true, "Runtime error 5 at write C:\\BBS\\DATA\\users.dat"},
    {&kLoad, "DATA/USERS.DAT", false, true, "Runtime error 5 at create DATA/USERS.DAT"},
    {&kUserSet, "DATA/USERS.DAT", false, true, "Runtime error 5 at write C:\\BBS\\DATA\\USERS.DAT"},
    {&kReindex, "DATA/USERS.IDX", true, false,
     "Runtime error 5 at create C:\\BBS\\DATA\\USERS.IDX"},
};

// A file that a program replaces or rewrites, whichever trusted user owns it and
// whatever its mode, keeps both (less the bits for others of a file of passwords): the
// board's account can still open it and no one else can.
TEST_F(SharedHostTest, ReplacedFilesKeepTheirOwnerGroupAndMode) {
  RequireRoot();
  for (const KeptRights& c : kKeptRights) {
    SCOPED_TRACE(::testing::PrintToString(c));
    const auto drive = FreshDrive();
    const fs::path root = drive->Path();
    const fs::path file = root / c.program->home / c.file;
    if (c.spoilt) WriteFileBytes(file, "spoilt");
    Own(file, 0, kStrangersGroup);
    ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
    const std::string before = ReadFileBytes(file);

    const ProgramRun run = RunIn(root, *c.program);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(ReadFileBytes(file) == before) << "the file was not written";
    const struct stat st = StatOf(file);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, kStrangersGroup);
    EXPECT_EQ(st.st_mode & 07777, c.secret ? 0600u : 0604u);
  }
}

// A file another user planted where a program replaces or rewrites one (a 0666
// USERS.DAT of her own, to read the passwords written into it) is refused with error
// 5 before anything is written: the host line names the file, its owner and the
// `chown` that makes it right, and the file keeps her bytes.
TEST_F(SharedHostTest, FilesOfAnotherUserAreNeitherReplacedNorChanged) {
  RequireRoot();
  for (const KeptRights& c : kKeptRights) {
    SCOPED_TRACE(::testing::PrintToString(c));
    const auto drive = FreshDrive();
    const fs::path root = drive->Path();
    const fs::path file = root / c.program->home / c.file;
    if (c.spoilt) WriteFileBytes(file, "spoilt");
    Own(file, kStranger, kStrangersGroup);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    const std::string before = ReadFileBytes(file);

    const ProgramRun run = RunIn(root, *c.program);
    EXPECT_EQ(run.exitCode, c.program->failureExitCode) << run.err;
    EXPECT_EQ(FirstLine(run.err), c.errorLine + "\n");
    EXPECT_NE(run.err.find("The file " + file.string() + " belongs to user 12345,"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("`chown root " + file.string() + "`"), std::string::npos) << run.err;
    EXPECT_EQ(StatOf(file).st_uid, kStranger);
    EXPECT_EQ(ReadFileBytes(file), before);
    EXPECT_EQ(Temporaries(root), std::vector<std::string>{});
  }
}

// The board's history folder (MVHIST) of another user, put in the place of the board's
// own: every program that changes the board refuses it with error 5, naming it and the
// chown that mends it, and nothing is written into it (no entry of the run, no kept
// copy of a board file handed to her).
TEST_F(SharedHostTest, AHistoryFolderOfAnotherUserIsRefused) {
  RequireRoot();
  // (MVSTR compiles nothing here: its tables are as their control files.)
  for (const ProgramRunSpec* p : {&kSetup, &kR2m, &kExport, &kMvflags, &kLoad, &kUserSet}) {
    SCOPED_TRACE(p->what);
    const auto drive = FreshDrive();
    const fs::path root = drive->Path();
    const fs::path history = root / p->home / "MVHIST";
    fs::create_directories(history);
    OwnTree(root, history, kStranger, kStrangersGroup);
    const auto before = SnapshotTree(history);

    const ProgramRun run = RunIn(root, *p);
    EXPECT_EQ(run.exitCode, p->failureExitCode) << run.err;
    EXPECT_NE(run.err.find("The folder " + history.string() + " belongs to user 12345,"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("`chown root " + history.string() + "`"), std::string::npos) << run.err;
    EXPECT_TRUE(SnapshotTree(history) == before) << "written into her folder";
    EXPECT_EQ(StatOf(history).st_uid, kStranger);
  }
}

// Installed as root in a home folder of another user (the board's own account), every
// folder and file SETUP makes or moves is that user's; a moved distribution file keeps
// its mode, and the files of passwords show nothing to others.
TEST_F(SharedHostTest, ANewBoardInAFolderOfAnotherUserIsThatUsers) {
  RequireRoot();
  ScratchDir drive;
  const fs::path home = drive / "BBS";
  fs::create_directory(home);
  WriteFileBytes(home / "LOGON.MNU", "menu\r\n");
  ASSERT_EQ(::chmod((home / "LOGON.MNU").c_str(), 0600), 0);
  WriteFileBytes(home / "WELCOME.ANS", "ansi");
  ASSERT_EQ(::chmod((home / "WELCOME.ANS").c_str(), 0640), 0);
  // The distribution as the board's account unpacked it.
  OwnTree(drive.Path(), home, kStranger, kStrangersGroup);
  const ProgramRunSpec install{"SETUP", SETUP_EXE, "BBS", {"--defaults"}, "", 0};
  const mode_t umask = ::umask(002);
  const ProgramRun run = RunIn(drive.Path(), install);
  ::umask(umask);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  std::size_t entries = 0;
  for (const auto& e : fs::recursive_directory_iterator(home)) {
    SCOPED_TRACE(e.path().string());
    const struct stat st = StatOf(e.path());
    EXPECT_EQ(st.st_uid, kStranger);
    EXPECT_EQ(st.st_gid, kStrangersGroup);
    ++entries;
  }
  EXPECT_GT(entries, 20u);
  const std::map<std::string, mode_t> modes = {
      {"MORVANE.DAT", 0660},      {"DATA/USERS.DAT", 0660}, {"DATA/USERS.IDX", 0664},
      {"DATA/COMM.DAT", 0664},    {"DATA", 0775},           {"MENUS/LOGON.MNU", 0600},
      {"MISC/WELCOME.ANS", 0640},
  };
  for (const auto& [name, mode] : modes) {
    EXPECT_EQ(StatOf(home / name).st_mode & 07777, mode) << name;
  }
}

// morvane, run as root from elsewhere on a board of another user, takes the board of the
// file or folder it names as the one it trusts: show and check read it.
TEST_F(SharedHostTest, MorvaneLooksAtAnotherUsersBoardFromElsewhere) {
  RequireRoot();
  const ProgramRunSpec show{"show", MORVANE_EXE, "", {"show", "@/BBS/DATA/USERS.DAT"}, "", 1};
  const ProgramRunSpec check{"check", MORVANE_EXE, "", {"check", "@/BBS"}, "", 1};
  for (const ProgramRunSpec* p : {&show, &check}) {
    SCOPED_TRACE(p->what);
    const auto rootsDrive = FreshDrive();
    const ProgramRun asRoots = RunIn(rootsDrive->Path(), *p);
    const auto drive = FreshDrive();
    const fs::path root = drive->Path();
    OwnTree(root, root / "BBS", kStranger, kStrangersGroup);
    const ProgramRun run = RunIn(root, *p);
    EXPECT_EQ(run.err.find("Runtime error"), std::string::npos) << run.err;
    EXPECT_EQ(run.exitCode, asRoots.exitCode) << run.err;
    EXPECT_EQ(run.out.size(), asRoots.out.size());
  }
}

// R2M run as root on a Renegade board of another user: the files it makes are that
// user's.
TEST_F(SharedHostTest, R2mFilesInAFolderOfAnotherUserAreThatUsers) {
  RequireRoot();
  const auto drive = FreshDrive();
  const fs::path data = drive->Path() / "RG" / "DATA";
  OwnTree(drive->Path(), drive->Path() / "RG", kStranger, kStrangersGroup);
  const ProgramRun run = RunIn(drive->Path(), kR2m);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* name : {"USERS.MVD", "USERS.NEX", "MBOARDS.DAT", "FBOARDS.DAT"}) {
    const struct stat st = StatOf(data / name);
    EXPECT_EQ(st.st_uid, kStranger) << name;
    EXPECT_EQ(st.st_gid, kStrangersGroup) << name;
  }
}

// The files of passwords that SETUP, R2M and morvane load make have no bits for others
// (0660 less the umask), whatever the umask lets other files have; SETUP's kept copy of
// one has the mode of the file it copies.
TEST_F(SharedHostTest, FilesOfPasswordsHaveNoBitsForOthers) {
  RequireRoot();
  for (const mode_t mask : {mode_t{002}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE("umask 0" + std::to_string(mask / 8) + std::to_string(mask % 8));
    const mode_t secret = 0660 & ~mask;
    const mode_t plain = 0666 & ~mask;
    const auto drive = FreshDrive();
    const fs::path root = drive->Path();
    const fs::path home = root / "BBS";
    ASSERT_EQ(::chmod((home / "MORVANE.DAT").c_str(), 0600), 0);
    fs::remove(home / "DATA" / "USERS.DAT");
    ASSERT_EQ(::chmod((root / "NEW" / "LOGON.MNU").c_str(), 0600), 0);

    const mode_t saved = ::umask(mask);
    const ProgramRun load = RunIn(root, kLoad);
    const ProgramRun r2m = RunIn(root, kR2m);
    const ProgramRun fresh = RunIn(root, kFreshSetup);
    const ProgramRun reinstall = RunIn(root, kSetup);
    ::umask(saved);
    ASSERT_EQ(load.exitCode, 0) << load.err;
    ASSERT_EQ(r2m.exitCode, 0) << r2m.err;
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
    ASSERT_EQ(reinstall.exitCode, 0) << reinstall.err;

    const std::map<fs::path, mode_t> modes = {
        {root / "RG" / "DATA" / "USERS.MVD", secret},
        {root / "RG" / "DATA" / "USERS.NEX", plain},
        {root / "NEW" / "MORVANE.DAT", secret},
        {root / "NEW" / "DATA" / "USERS.DAT", secret},
        {root / "NEW" / "DATA" / "COMM.DAT", plain},
        {root / "NEW" / "MENUS" / "LOGON.MNU", 0600},  // moved (renamed) with its mode
    };
    for (const auto& [file, mode] : modes) {
      EXPECT_EQ(StatOf(file).st_mode & 07777, mode) << file;
    }
    // The user file load made, and the configuration of mode 600, kept in the history
    // entry of the reinstall with their modes; the entry's folder shows others nothing.
    fs::path entry;  // the newest: the reinstall's
    for (const auto& e : fs::directory_iterator(home / "MVHIST")) {
      if (entry.empty() || e.path().filename() > entry.filename()) entry = e.path();
    }
    const std::string manifest = ReadFileBytes(entry / "MANIFEST.TXT");
    const auto keptOf = [&](const std::string& dosName) {
      const std::size_t at = manifest.find("replaced " + dosName + "\r\n");
      const std::size_t kept = manifest.find("  Kept: ", at);
      if (at == std::string::npos || kept == std::string::npos) return fs::path();
      return entry / manifest.substr(kept + 8, manifest.find('\r', kept) - kept - 8);
    };
    EXPECT_EQ(StatOf(entry).st_mode & 0007, 0u);
    const fs::path users = keptOf("C:\\BBS\\DATA\\USERS.DAT");
    const fs::path config = keptOf("C:\\BBS\\MORVANE.DAT");
    ASSERT_FALSE(users.empty()) << manifest;
    ASSERT_FALSE(config.empty()) << manifest;
    EXPECT_EQ(StatOf(users).st_mode & 07777, secret);
    EXPECT_EQ(StatOf(config).st_mode & 07777, 0600u);
  }
}

// A second name of a board file (a hard link, as a backup made with hard links keeps
// one, or one another user made to read what is written next): a replace leaves it the
// old bytes, and a change in place, which would reach it too, is refused naming the
// link count, with both names as they were.
TEST_F(SharedHostTest, ASecondNameKeepsTheOldBytesAndAChangeInPlaceIsRefused) {
  struct Case {
    const ProgramRunSpec* program;
    bool replaced;  // else refused
    std::string errorLine;
  };
  const Case cases[] = {
      {&kSetup, true, ""},
      {&kLoad, true, ""},
      {&kMvflags, false, "Runtime error 5 at write C:\\BBS\\DATA\\users.dat"},
      {&kUserSet, false, "Runtime error 5 at write C:\\BBS\\DATA\\USERS.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program->what);
    const auto drive = FreshDrive();
    const fs::path root = drive->Path();
    const fs::path users = root / "BBS" / "DATA" / "USERS.DAT";
    const fs::path second = root / "USERS.BAK";
    WriteFileBytes(users, ReadFileBytes(users) + std::string(1886, 'x'));  // one more account
    fs::create_hard_link(users, second);
    const std::string before = ReadFileBytes(users);

    const ProgramRun run = RunIn(root, *c.program);
    EXPECT_EQ(ReadFileBytes(second), before) << "the second name saw the change";
    if (c.replaced) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_FALSE(ReadFileBytes(users) == before);
      EXPECT_EQ(StatOf(users).st_nlink, 1u);
    } else {
      EXPECT_EQ(run.exitCode, c.program->failureExitCode) << run.err;
      EXPECT_EQ(FirstLine(run.err), c.errorLine + "\n");
      EXPECT_NE(run.err.find("The file " + users.string() + " has 2 names (hard links)"),
                std::string::npos)
          << run.err;
      EXPECT_EQ(ReadFileBytes(users), before);
    }
    EXPECT_EQ(Temporaries(root), std::vector<std::string>{});
  }
}

// A user of the host made for the test (root alone can), taken away again when the
// test ends; uid 0 when none could be made.
class TestUser {
 public:
  explicit TestUser(std::string name) : name_(std::move(name)) {
    if (::getpwnam(name_.c_str()) == nullptr) {
      made_ =
          std::system(
              ("useradd -M -N -s /usr/sbin/nologin " + name_ + " >/dev/null 2>&1").c_str()) == 0;
    }
    if (const passwd* pw = ::getpwnam(name_.c_str())) {
      uid = pw->pw_uid;
      gid = pw->pw_gid;
    }
  }
  ~TestUser() {
    if (made_) (void)std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
  }
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;
  uid_t uid = 0;
  gid_t gid = 0;

 private:
  std::string name_;
  bool made_ = false;
};

// A sysop who is not root runs the programs on the board in their own account: a data
// folder that another user (a door game's account) made in the place of the board's
// is refused before a file in it is read or written, and her link in it to the
// sysop's shell start file writes nothing there. The report names the folder and the
// chown that mends it.
TEST_F(SharedHostTest, ANonRootSysopsBoardRefusesAFolderAnotherUserMade) {
  RequireRoot();
  // Names of this run alone: test runs side by side make and take away their own.
  const std::string sysopName = "mvsysop" + std::to_string(::getpid());
  const std::string doorName = "mvdoor" + std::to_string(::getpid());
  const TestUser sysopUser(sysopName);
  const TestUser doorUser(doorName);
  if (sysopUser.uid == 0 || doorUser.uid == 0) GTEST_SKIP() << "no users could be made (useradd)";
  const uid_t sysop = sysopUser.uid;
  const gid_t sysopGroup = sysopUser.gid;
  const uid_t door = doorUser.uid;
  const gid_t doorGroup = doorUser.gid;
  for (const ProgramRunSpec* p : {&kExport, &kMvstr, &kMvflags, &kUserSet}) {
    SCOPED_TRACE(p->what);
    const auto drive = FreshDrive();
    const fs::path root = drive->Path();
    const fs::path home = root / "BBS";
    const fs::path shellStart = root / "sysop" / ".bashrc";
    fs::create_directory(root / "sysop");
    WriteFileBytes(shellStart, "# the sysop's own\n");
    OwnTree(root, root / "sysop", sysop, sysopGroup);
    OwnTree(root, home, sysop, sysopGroup);
    // Her DATA in its place: the board's files copied, a control file leading to the
    // sysop's shell start file.
    fs::rename(home / "DATA", home / "DATA.OLD");
    fs::copy(home / "DATA.OLD", home / "DATA");
    fs::remove(home / "DATA" / "MORVSTR5.CTL");
    fs::create_symlink(shellStart, home / "DATA" / "MORVSTR5.CTL");
    OwnTree(root, home / "DATA", door, doorGroup);
    const auto before = SnapshotTree(home / "DATA");

    ProgramRunSpec asSysop = *p;
    asSysop.exe = "/usr/bin/setpriv";
    asSysop.args = {"--reuid=" + std::to_string(sysop), "--regid=" + std::to_string(sysopGroup),
                    "--init-groups", p->exe};
    for (const std::string& arg : p->args) asSysop.args.push_back(arg);
    const ProgramRun run = RunIn(root, asSysop);
    EXPECT_EQ(run.exitCode, p->failureExitCode) << run.err;
    EXPECT_NE(run.err.find("The folder " + (home / "DATA").string() + " belongs to user " +
                           std::to_string(door) + " (" + doorName + ")"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("`chown " + sysopName + " " + (home / "DATA").string() + "`"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadFileBytes(shellStart), "# the sysop's own\n");
    EXPECT_TRUE(SnapshotTree(home / "DATA") == before);
  }
}

struct ClosedDescriptor {
  const ProgramRunSpec* program;
  int fd;  // closed when the program starts
};

void PrintTo(const ClosedDescriptor& c, std::ostream* os) {
  *os << c.program->what << " with descriptor " << c.fd << " closed";
}

// Started with standard input, output or error closed, each program runs as with
// /dev/null there: one that needs keys finds the input ended at once and says so (when
// it can), one that needs none does its work; none waits, and none writes its screen
// or its keys into a board file.
TEST_F(SharedHostTest, ClosedStandardDescriptorsAreNullDevices) {
  const ProgramRunSpec interactiveSetup{"SETUP", SETUP_EXE, "NEW", {}, std::string(9, '\n'), 5};
  const ProgramRunSpec* programs[] = {&interactiveSetup, &kSetup,   &kR2m,     &kMvstr,
                                      &kExport,          &kMvflags, &kUserSet, &kReindex};
  for (const ProgramRunSpec* p : programs) {
    // What the run leaves with every descriptor open: names and sizes (SETUP stores
    // the date; of the history's files only the names, since a manifest holds the
    // host folder and the times).
    const auto listing = [](const fs::path& root) {
      std::vector<std::pair<std::string, std::size_t>> entries;
      for (const auto& [name, bytes] : SnapshotTree(root)) {
        entries.emplace_back(name, name.find("MVHIST/") == std::string::npos ? bytes.size() : 0);
      }
      return entries;
    };
    const auto reference = FreshDrive();
    const ProgramRun normal = RunIn(reference->Path(), *p);
    ASSERT_EQ(normal.exitCode, 0) << p->what << "\n" << normal.err;

    for (const int fd : {0, 1, 2}) {
      const ClosedDescriptor c{p, fd};
      SCOPED_TRACE(::testing::PrintToString(c));
      const auto drive = FreshDrive();
      const fs::path root = drive->Path();
      ProgramRunSpec closed = *p;
      closed.exe = "/bin/sh";
      closed.args = {"-c", "exec \"$0\" \"$@\" " + std::to_string(fd) + "<&-", p->exe};
      for (const std::string& arg : p->args) closed.args.push_back(arg);
      const auto before = listing(root);
      const ProgramRun run = RunIn(root, closed, 20);  // killed then: 137
      const bool needsKeys = !p->keys.empty();
      if (fd == 0 && needsKeys) {
        EXPECT_EQ(run.exitCode, 99) << run.err;
        EXPECT_EQ(run.err, "Input ended while waiting for a key or a line.\n");
        EXPECT_EQ(listing(root), before) << "written before the first key";
      } else {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        if (fd != 2) {
          EXPECT_EQ(run.err, normal.err);  // as with every descriptor open
        }
        EXPECT_EQ(listing(root), listing(reference->Path()));
      }
    }
  }
}

}  // namespace
}  // namespace morvane::testsupport
