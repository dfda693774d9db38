// Every program on its command line, as a Linux user meets it: --help and --version
// answer before anything else happens, an unknown "--" option is refused, the DOS
// arguments keep their meaning, and a forgotten drive mapping is named.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::testsupport {
namespace {

namespace fs = std::filesystem;

struct Program {
  const char* name;
  const char* exe;
  const char* banner;  // as --version names it and the program's own screen shows it
  std::string keys;    // keys that take a normal run in the board to its end, changing nothing
};

const Program kPrograms[] = {
    {"SETUP", SETUP_EXE, "Morvane Bulletin Board Installation for v7.01 ALPHA II", "n"},
    {"MVSTR", MVSTR_EXE, "Morvane BBS String Compilation Utility v9.01.00 - 95", ""},
    {"R2M", R2M_EXE, "RENEGADE v10.05/94+ to MORVANE v8.08.02 Conversion Utility", "n\n"},
    {"MVFLAGS", MVFLAGS_EXE, "Morvane BBS StartMenu - AF/AR Flag Utility", "Q"},
};

// A board that SETUP installed with every default in drive C:\BBSZQ of a scratch drive.
class ProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(board_);
    const ProgramRun setup = Run(SETUP_EXE, {}, std::string(9, '\n'));
    ASSERT_EQ(setup.exitCode, 0) << setup.err;
    ASSERT_TRUE(fs::exists(board_ / "DATA" / "USERS.DAT"));
  }

  // Runs a program in the board, or in a fresh folder beside it.
  ProgramRun Run(const char* exe, std::vector<std::string> args, std::string keys,
                 bool mapped = true, const std::string& folder = "") const {
    RunOptions options;
    options.args = std::move(args);
    options.input = std::move(keys);
    options.cwd = folder.empty() ? board_ : drive_ / folder;
    fs::create_directories(options.cwd);
    if (mapped) options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
    return RunBuiltProgram(exe, options);
  }

  ScratchDir drive_;
  fs::path board_ = drive_ / "BBSZQ";
};

TEST_F(ProgramsTest, HelpVersionAndUnknownOptionsTouchNothing) {
  const auto before = SnapshotTree(drive_.Path());
  for (const Program& p : kPrograms) {
    const std::string name = p.name;
    SCOPED_TRACE(name);
    // Each case: the arguments; the exit code and the starts of standard output and
    // standard error ("": it stays empty).
    const TestCase<std::vector<std::string>, std::tuple<int, std::string, std::string>> cases[] = {
        {{"--help"}, {0, "Usage: " + name, ""}},
        {{"?", "--help"}, {0, "Usage: " + name, ""}},
        {{"--version"}, {0, name + " (Morvane maintenance suite) " MORVANE_SUITE_VERSION "\n", ""}},
        {{"--bogus"}, {2, "", name + ": unknown option '--bogus'; usage: " + name}},
        {{"--Help", "--help"}, {2, "", name + ": unknown option '--Help'"}},
    };
    ForEachCase(cases, [&](const std::vector<std::string>& args, const auto& expected) {
      const auto& [exitCode, outStart, errStart] = expected;
      // Unmapped too: a program that set up its DOS world would end with status 3.
      for (const bool mapped : {true, false}) {
        SCOPED_TRACE(mapped ? "a drive mapped" : "no drive mapped");
        const ProgramRun run = Run(p.exe, args, "", mapped);
        EXPECT_EQ(run.exitCode, exitCode) << run.err;
        if (outStart.empty()) {
          EXPECT_EQ(run.out, "");
        } else {
          EXPECT_EQ(run.out.rfind(outStart, 0), 0u) << run.out;
        }
        if (errStart.empty()) {
          EXPECT_EQ(run.err, "");
        } else {
          EXPECT_EQ(run.err.rfind(errStart, 0), 0u) << run.err;
          EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        }
      }
    });
    const ProgramRun help = Run(p.exe, {"--help"}, "");
    EXPECT_NE(help.out.find("\nManual: man " + name), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("MORVANE_DRIVE_C"), std::string::npos) << help.out;
  }
  EXPECT_EQ(SnapshotTree(drive_.Path()), before);
}

TEST_F(ProgramsTest, VersionNamesTheBannerTheProgramShows) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const ProgramRun version = Run(p.exe, {"--version"}, "");
    EXPECT_NE(version.out.find(std::string("\nBanner: ") + p.banner + "\n"), std::string::npos)
        << version.out;
    // SETUP shows its title only where no board is installed yet: there the keys end
    // at the first page.
    const bool setup = std::string(p.name) == "SETUP";
    const ProgramRun normal = Run(p.exe, {}, setup ? "" : p.keys, true, setup ? "NEW" : "");
    EXPECT_NE(normal.out.find(p.banner), std::string::npos) << normal.out;
  }
}

TEST_F(ProgramsTest, DosArgumentsKeepTheirMeaning) {
  const auto before = SnapshotTree(drive_.Path());
  const std::string usage = "Usage - MVSTR  (compiles all STRING#.DAT's from *.CTL's\n";
  const std::string updated = "All Strings have been updated";
  // Each case: the program, its arguments and keys; the exit code, a text standard
  // output shows and one it does not, and the start of standard error ("": it stays
  // empty).
  const TestCase<std::tuple<std::string, std::vector<std::string>, std::string>,
                 std::tuple<int, std::string, std::string, std::string>>
      cases[] = {
          {{MVSTR_EXE, {"?"}, ""}, {0, usage, updated, ""}},
          {{MVSTR_EXE, {"/?"}, ""}, {0, usage, updated, ""}},
          {{MVSTR_EXE, {"/EXPORT"}, ""},
           {0, "Extracts MORVSTR#.* from STRING#.DAT files.", updated, ""}},
          // Compiles all, and the new board's data directory holds no control file.
          {{MVSTR_EXE, {"-?"}, ""}, {2, updated, usage, "MVSTR: no control file "}},
          {{SETUP_EXE, {"/?"}, "n"}, {1, "Proceed? ", "Usage", ""}},
          {{R2M_EXE, {"?"}, "n\n"}, {10, "Press any key...", "Usage", ""}},
          {{MVFLAGS_EXE, {"/?"}, "Q"}, {0, "Done", "Usage", ""}},
      };
  ForEachCase(cases, [&](const auto& given, const auto& expected) {
    const auto& [exe, args, keys] = given;
    const auto& [exitCode, shown, notShown, errStart] = expected;
    const ProgramRun run = Run(exe.c_str(), args, keys);
    EXPECT_EQ(run.exitCode, exitCode) << run.err;
    if (errStart.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.err.rfind(errStart, 0), 0u) << run.err;
    }
    EXPECT_NE(run.out.find(shown), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(notShown), std::string::npos) << run.out;
  });
  EXPECT_EQ(SnapshotTree(drive_.Path()), before);

  // The ones that write: compiling all, an export of set 10, and /INIT.
  WriteFileBytes(board_ / "DATA" / "MORVSTR.CTL", "*dltime*\r\nTime left\r\n");
  const ProgramRun compiled = Run(MVSTR_EXE, {"-?"}, "");
  EXPECT_EQ(compiled.exitCode, 0) << compiled.err;
  EXPECT_EQ(fs::file_size(board_ / "DATA" / "STRING.DAT"), 17468u);
  fs::remove(board_ / "DATA" / "MORVSTR.CTL");
  const ProgramRun exported = Run(MVSTR_EXE, {"/EXPORT", "10"}, "");
  EXPECT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_TRUE(fs::exists(board_ / "DATA" / "MORVSTR.CTL"));
  WriteFileBytes(board_ / "DATA" / "MORVSTR1.CTL", "*dltime*\r\nTime left\r\n");
  const ProgramRun init = Run(MVSTR_EXE, {"/INIT"}, "");
  EXPECT_EQ(init.exitCode, 0) << init.err;
  EXPECT_NE(init.out.find("MORVSTR1.CTL"), std::string::npos) << init.out;
  EXPECT_EQ(fs::file_size(board_ / "DATA" / "STRING1.DAT"), 17468u);
}

// The board stores C:\BBSZQ\DATA\; without MORVANE_DRIVE_C drive C: is the host root,
// where that folder is not.
TEST_F(ProgramsTest, AForgottenMappingIsNamedOnStandardError) {
  if (fs::exists("/BBSZQ") || fs::exists("/bbszq")) GTEST_SKIP() << "/BBSZQ exists on this host";
  const std::string mapping =
      ": drive C: is / because no MORVANE_DRIVE_ variable is set (set MORVANE_DRIVE_C to the "
      "host folder of the board's drive C:).\n";

  const ProgramRun flags = Run(MVFLAGS_EXE, {}, "1A\nQ", false);
  EXPECT_EQ(flags.exitCode, 3);
  EXPECT_EQ(flags.err,
            "Runtime error 3 at open C:\\BBSZQ\\DATA\\users.dat\n"
            "C:\\BBSZQ\\DATA\\USERS.DAT is the host path /BBSZQ/DATA/USERS.DAT" +
                mapping);

  const ProgramRun strings = Run(MVSTR_EXE, {}, "", false);
  EXPECT_EQ(strings.exitCode, 3);
  EXPECT_NE(strings.out.find("All Strings have been updated"), std::string::npos);
  EXPECT_EQ(strings.err,
            "Warning: the data directory C:\\BBSZQ\\DATA\\ does not exist. "
            "C:\\BBSZQ\\DATA is the host path /BBSZQ/DATA" +
                mapping);

  const ProgramRun exported = Run(MVSTR_EXE, {"/EXPORT", "3"}, "", false);
  EXPECT_EQ(exported.exitCode, 3);
  EXPECT_EQ(exported.err,
            "Runtime error 3 at open C:\\BBSZQ\\DATA\\STRING3.DAT\n"
            "C:\\BBSZQ\\DATA\\STRING3.DAT is the host path /BBSZQ/DATA/STRING3.DAT" +
                mapping);
}

// A run that did nothing keeps its screen and says so in its exit status, the status
// MVFLAGS gives for the same slip where there is one.
TEST_F(ProgramsTest, ARunThatDidNothingEndsWithANonZeroStatus) {
  if (fs::exists("/BBSZQ") || fs::exists("/bbszq")) GTEST_SKIP() << "/BBSZQ exists on this host";
  // A copy of the board's configuration whose data directory is on drive D:, which no
  // setting maps: DataPath is the configuration's first field, "C:\BBSZQ\DATA\" after
  // its length byte.
  std::string config = ReadFileBytes(board_ / "MORVANE.DAT");
  ASSERT_EQ(config.substr(1, 4), "C:\\B");
  config[1] = 'D';
  fs::create_directories(drive_ / "DRIVED");
  fs::create_directories(drive_ / "EMPTY");
  WriteFileBytes(drive_ / "DRIVED" / "MORVANE.DAT", config);
  WriteFileBytes(board_ / "MORVSTR.CTL", "*pause*\r\nP\r\n");  // in the home, not in DATA

  const std::string noConfig = "ERROR: You must run this from the same directory that MORVANE.DAT";
  const std::string noRenegade = "You must run this file from the same path as your RENEGADE.DAT";
  const std::string updated = "All Strings have been updated";
  struct Case {
    std::string what;
    const char* exe;
    std::string keys;
    std::string folder;  // "" : the board's home
    bool mapped;
    int exitCode;
    std::string shown;     // on the screen
    std::string errStart;  // "" : standard error stays empty
  };
  const Case cases[] = {
      {"MVFLAGS outside a board", MVFLAGS_EXE, "1A\nQ", "EMPTY", true, 2, "", "Runtime error 2"},
      {"MVSTR outside a board", MVSTR_EXE, "", "EMPTY", true, 2, noConfig, ""},
      {"MVFLAGS, data directory not there", MVFLAGS_EXE, "1A\nQ", "", false, 3, "",
       "Runtime error 3"},
      {"MVSTR, data directory not there", MVSTR_EXE, "", "", false, 3, updated,
       "Warning: the data directory C:\\BBSZQ\\DATA\\ does not exist."},
      {"MVFLAGS, data directory on an unmapped drive", MVFLAGS_EXE, "1A\nQ", "DRIVED", true, 15, "",
       "Runtime error 15"},
      {"MVSTR, data directory on an unmapped drive", MVSTR_EXE, "", "DRIVED", true, 15, updated,
       "Warning: the data directory D:\\BBSZQ\\DATA\\ does not exist."},
      {"MVSTR without a control file", MVSTR_EXE, "", "", true, 2, updated,
       "MVSTR: no control file (MORVSTR0.CTL to MORVSTR9.CTL, MORVSTR.CTL) in the data "
       "directory C:\\BBSZQ\\DATA\\; nothing was compiled."},
      {"R2M outside a Renegade board", R2M_EXE, "y\n", "EMPTY", true, 2, noRenegade, ""},
      {"R2M answered no", R2M_EXE, "n\n", "EMPTY", true, 10, "Press any key...", ""},
  };
  ForEachNamedCase(cases, [&](const Case& c) {
    const auto before = SnapshotTree(drive_.Path());
    const ProgramRun run = Run(c.exe, {}, c.keys, c.mapped, c.folder);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
    if (c.errStart.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.err.rfind(c.errStart, 0), 0u) << run.err;
    }
    EXPECT_TRUE(SnapshotTree(drive_.Path()) == before) << "a file was written or changed";
  });
  // The same board with a control file in DATA compiles it and ends with 0.
  fs::rename(board_ / "MORVSTR.CTL", board_ / "DATA" / "MORVSTR.CTL");
  const ProgramRun compiled = Run(MVSTR_EXE, {}, "");
  EXPECT_EQ(compiled.exitCode, 0) << compiled.err;
  // Its one line on standard error names the way back.
  EXPECT_EQ(compiled.err.rfind("Undo: morvane undo ", 0), 0u) << compiled.err;
  EXPECT_EQ(std::count(compiled.err.begin(), compiled.err.end(), '\n'), 1) << compiled.err;
}

// Ctrl+C on a shell loop over a program (the loop of the README, say) stops the loop:
// the terminal sends SIGINT to the whole job, the program waiting for a key cleans up
// and ends by that signal, and the shell, seeing its command ended by Ctrl+C, ends too
// rather than start the next one.
TEST_F(ProgramsTest, CtrlCOnAShellLoopOverAProgramStopsTheLoop) {
  struct Waiting {
    const char* exe;
    const char* question;  // shown last before the wait for a key
  };
  const Waiting waiting[] = {
      {SETUP_EXE, "Proceed? "},  // over the board already installed
      {R2M_EXE, "Do you wish to continue? [Y/N] :"},
      {MVFLAGS_EXE, "Enter Selection : "},
  };  // MVSTR reads no key
  for (const Waiting& p : waiting) {
    SCOPED_TRACE(p.exe);
    int keys[2], out[2];
    ASSERT_EQ(::pipe(keys), 0);
    ASSERT_EQ(::pipe(out), 0);
    const std::string drive = "MORVANE_DRIVE_C=" + drive_.Path().string();
    const pid_t shell = ::fork();
    if (shell == 0) {
      DefaultEndingSignals();
      ::setpgid(0, 0);  // a job of its own, as the shell's own shell would make it
      ::dup2(keys[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      for (const int fd : {keys[0], keys[1], out[0], out[1]}) ::close(fd);
      if (::chdir(board_.c_str()) != 0) ::_exit(126);
      ::putenv(const_cast<char*>(drive.c_str()));
      ::execl("/bin/bash", "bash", "-c",
              "for run in 1 2 3; do \"$0\"; echo \"after run $run\"; done", p.exe,
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(keys[0]);
    ::close(out[1]);
    // Once the program's first screen is out, it waits for a key that does not come.
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool interrupted = false;
    for (;;) {
      if (!interrupted && shown.find(p.question) != std::string::npos) {
        ::kill(-shell, SIGINT);
        interrupted = true;
      }
      pollfd ready{out[0], POLLIN, 0};
      if (::poll(&ready, 1, 100) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        shown.append(buffer, static_cast<std::size_t>(n));
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(-shell, SIGKILL);
        break;
      }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(shell, &status, 0), shell);
    ::close(keys[1]);
    ::close(out[0]);
    EXPECT_TRUE(interrupted) << shown;
    EXPECT_EQ(shown.find("after run"), std::string::npos) << "the loop went on";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the shell ended with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGINT);
  }
}

}  // namespace
}  // namespace morvane::testsupport
