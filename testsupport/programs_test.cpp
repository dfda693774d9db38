// Every program on its command line, as a Linux user meets it: --help and --version
// answer before anything else happens, an unknown "--" option is refused, the DOS
// arguments keep their meaning, and a forgotten drive mapping is named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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
    return RunProgram(exe, options);
  }

  ScratchDir drive_;
  fs::path board_ = drive_ / "BBSZQ";
};

TEST_F(ProgramsTest, HelpVersionAndUnknownOptionsTouchNothing) {
  const auto before = SnapshotTree(drive_.Path());
  for (const Program& p : kPrograms) {
    const std::string name = p.name;
    struct Case {
      std::vector<std::string> args;
      int exitCode;
      std::string outStart;  // "" : standard output stays empty
      std::string errStart;  // "" : standard error stays empty
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: " + name, ""},
        {{"?", "--help"}, 0, "Usage: " + name, ""},
        {{"--version"}, 0, name + " (Morvane maintenance suite) " MORVANE_SUITE_VERSION "\n", ""},
        {{"--bogus"}, 2, "", name + ": unknown option '--bogus'; usage: " + name},
        {{"--Help", "--help"}, 2, "", name + ": unknown option '--Help'"},
    };
    for (const auto& c : cases) {
      // Unmapped too: a program that set up its DOS world would end with status 3.
      for (const bool mapped : {true, false}) {
        SCOPED_TRACE(name + " " + c.args.front() + (mapped ? "" : " (no drive mapped)"));
        const ProgramRun run = Run(p.exe, c.args, "", mapped);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.outStart.empty()) {
          EXPECT_EQ(run.out, "");
        } else {
          EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << run.out;
        }
        if (c.errStart.empty()) {
          EXPECT_EQ(run.err, "");
        } else {
          EXPECT_EQ(run.err.rfind(c.errStart, 0), 0u) << run.err;
          EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        }
      }
    }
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
  struct Case {
    const char* exe;
    std::vector<std::string> args;
    std::string keys;
    int exitCode;
    std::string shown;  // in standard output
    std::string notShown;
  };
  const Case cases[] = {
      {MVSTR_EXE, {"?"}, "", 0, usage, updated},
      {MVSTR_EXE, {"/?"}, "", 0, usage, updated},
      {MVSTR_EXE, {"/EXPORT"}, "", 0, "Extracts MORVSTR#.* from STRING#.DAT files.", updated},
      {MVSTR_EXE, {"-?"}, "", 0, updated, usage},
      {SETUP_EXE, {"/?"}, "n", 1, "Proceed? ", "Usage"},
      {R2M_EXE, {"?"}, "n\n", 0, "Press any key...", "Usage"},
      {MVFLAGS_EXE, {"/?"}, "Q", 0, "Done", "Usage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(fs::path(c.exe).filename()) + " " + c.args.front());
    const ProgramRun run = Run(c.exe, c.args, c.keys);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(c.notShown), std::string::npos) << run.out;
  }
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
  EXPECT_EQ(strings.exitCode, 0);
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

}  // namespace
}  // namespace morvane::testsupport
