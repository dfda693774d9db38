// morvane drives and MORVANE_DOSBOX_CONF through the real programs: the mapping printed
// for a table of emulator configuration files, the shell lines, a MORVANE_DRIVE_x that
// differs from the emulator, and every program finding the board through the
// emulator's configuration alone.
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

using Env = std::vector<std::pair<std::string, std::string>>;

// Gives each test a scratch folder laid out for the mount lines and runs the built morvane in it.
// HOME points to the scratch folder's home, so that ~/dos in a mount line comes out as a folder
// the test made.
class Drives : public ::testing::Test {
 protected:
  void SetUp() override {
    // A name with a space needs the double quotes of a mount line; conf holds the configuration
    // file, so ../cd read from there is the cd folder beside it.
    for (const char* folder : {"dos", "dos games", "cd", "home/dos", "conf"}) {
      fs::create_directories(dir_ / folder);
    }
  }
  std::string Root() const { return dir_.Path().string(); }
  fs::path Conf() const { return dir_ / "conf" / "dosbox.conf"; }
  ProgramRun Run(std::vector<std::string> args, Env env = {}) const {
    RunOptions options;
    options.args = std::move(args);
    options.cwd = dir_.Path();
    options.env = std::move(env);
    options.env.emplace_back("HOME", (dir_ / "home").string());
    return morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
  }
  ScratchDir dir_;
};

// What one run must give: the exit code and standard output in full, standard error only in part.
// An empty err is found in any text, so it checks nothing.
struct Printed {
  int exitCode;
  std::string out;  // "@" stands for the scratch folder
  std::string err;  // a part of standard error
};

// Puts the scratch folder's path in for each @, since that path is known only at run time. The
// search goes on behind the inserted path, so an @ within the path itself is not replaced again.
std::string Placed(std::string text, const std::string& root) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, root);
    at += root.size();
  }
  return text;
}

// Each row gives a configuration and what morvane must print for it. A row goes through --from and
// then through MORVANE_DOSBOX_CONF, and both must give the same output and exit code.
TEST_F(Drives, TheEmulatorsMountsAsPrinted) {
  const std::string conf = "@/conf/dosbox.conf";
  const testsupport::TestCase<std::string, Printed> cases[] = {
      {"[autoexec]\nmount c @/dos\n",
       {0, "C: @/dos  (mount c @/dos, line 2 of " + conf + ")\n", ""}},
      {"[sdl]\nfullscreen=false\n\n[autoexec]\r\n# the board's drive\r\n@echo off\r\n"
       "MOUNT C \"@/dos games\" -t dir -freesize 512\r\nrem mount d /nowhere\r\n"
       "mount d ../cd -t cdrom -label CD\r\nmount e ~/dos\r\nc:\r\ncall bbs.bat\r\n",
       {0,
        "C: @/dos games  (MOUNT C \"@/dos games\" -t dir -freesize 512, line 7 of " + conf +
            ")\nD: @/cd  (mount d ../cd -t cdrom -label CD, line 9 of " + conf +
            ")\nE: @/home/dos  (mount e ~/dos, line 10 of " + conf + ")\n",
        ""}},
      {"[autoexec]\nmount c @/dos\nmount c @/cd\nimgmount d @/cd/game.iso -t iso\n",
       {0,
        "C: @/dos  (mount c @/dos, line 2 of " + conf + ")\npassed over: line 3 of " + conf +
            ", mount c @/cd: drive C: is mounted already (line 2), so the emulator refuses "
            "this line\npassed over: line 4 of " +
            conf + ", imgmount d @/cd/game.iso -t iso: a disk image, which the programs " +
            "cannot open as a folder; its drive is not mapped\n",
        ""}},
      {"[autoexec]\nmount c @/nowhere\n",
       {3, "", "line 2 of " + conf + ", mount c @/nowhere: the folder @/nowhere does not exist"}},
      // No [autoexec] mount at all: no drive, and no default C: either.
      {"[autoexec]\necho hello\n", {0, "", ""}},
  };
  testsupport::ForEachCase(cases, [&](const std::string& text, const Printed& printed) {
    // The one file is written over for each row, so the line numbers in the expected text count
    // within the row's own text.
    WriteFileBytes(Conf(), Placed(text, Root()));
    const auto run = Run({"drives", "--from", Conf().string()});
    EXPECT_EQ(run.exitCode, printed.exitCode) << run.err;
    EXPECT_EQ(run.out, Placed(printed.out, Root()));
    EXPECT_NE(run.err.find(Placed(printed.err, Root())), std::string::npos) << run.err;
    // The variable reads the same file the same way.
    const auto set = Run({"drives"}, {{"MORVANE_DOSBOX_CONF", Conf().string()}});
    EXPECT_EQ(set.exitCode, printed.exitCode) << set.err;
    EXPECT_EQ(set.out, run.out);
  });
  // An unreadable file is refused under the name of the setting that gave it, here --from, rather
  // than read as a file with no mounts, which exits 0 as in the table's last row.
  const auto missing = Run({"drives", "--from", (dir_ / "none.conf").string()});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_NE(missing.err.find("--from names the DOS emulator's configuration " +
                             (dir_ / "none.conf").string() + ", which cannot be read"),
            std::string::npos)
      << missing.err;
  // A variable that is set to nothing is refused too; it does not count as unset, which would map
  // C: to the host root.
  const auto empty = Run({"drives"}, {{"MORVANE_DOSBOX_CONF", ""}});
  EXPECT_EQ(empty.exitCode, 3);
  EXPECT_NE(empty.err.find("MORVANE_DOSBOX_CONF is set but empty"), std::string::npos) << empty.err;
}

// The three variables cover three cases: C: differs from its mount line, D: agrees with it, and F:
// has none. Only C: and F: bring a line of difference, but all three drives name the variable as
// their source.
TEST_F(Drives, VariablesWinAndTheDifferenceIsNamed) {
  WriteFileBytes(Conf(), Placed("[autoexec]\nmount c @/dos\nmount d @/cd\n", Root()));
  const Env env = {{"MORVANE_DOSBOX_CONF", Conf().string()},
                   {"MORVANE_DRIVE_C", (dir_ / "dos games").string()},
                   {"MORVANE_DRIVE_D", (dir_ / "cd").string()},
                   {"MORVANE_DRIVE_F", (dir_ / "home").string()}};
  const auto run = Run({"drives"}, env);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Placed("C: @/dos games  (MORVANE_DRIVE_C)\nD: @/cd  (MORVANE_DRIVE_D)\n"
                            "F: @/home  (MORVANE_DRIVE_F)\n"
                            "MORVANE_DRIVE_C=@/dos games wins over mount c @/dos, line 2 of "
                            "@/conf/dosbox.conf (@/dos)\n"
                            "MORVANE_DRIVE_F=@/home maps a drive that @/conf/dosbox.conf does "
                            "not mount\n",
                            Root()));
  // Every program says so at its end.
  EXPECT_NE(run.err.find(Placed("Warning: MORVANE_DRIVE_C=@/dos games wins over mount c", Root())),
            std::string::npos)
      << run.err;

  const auto shell = Run({"drives", "--shell"}, env);
  ASSERT_EQ(shell.exitCode, 0) << shell.err;
  // The text before the first # is the export lines, compared in full; the commented differences
  // behind it are looked for apart. The folder of C: has a space, which the quotes must hold
  // together.
  EXPECT_EQ(shell.out.substr(0, shell.out.find('#')),
            Placed("export MORVANE_DRIVE_C='@/dos games'\nexport MORVANE_DRIVE_D='@/cd'\n"
                   "export MORVANE_DRIVE_F='@/home'\n",
                   Root()));
  EXPECT_NE(shell.out.find("\n# MORVANE_DRIVE_C="), std::string::npos) << shell.out;

  // With nothing set, C: is the host root.
  const auto none = Run({"drives", "--shell"});
  EXPECT_EQ(none.out, "export MORVANE_DRIVE_C='/'\n");
}

// A board found through the emulator's configuration alone, by a DOS program and by
// morvane, as MORVANE_DRIVE_C would have found it.
TEST_F(Drives, EveryProgramMapsTheDrivesOfTheConfiguration) {
  // The board template is copied into dos, the folder that the configuration then mounts as C:, so
  // the board lies in BBS on that drive.
  const fs::path drive = dir_ / "dos";
  fs::copy(UserBoards::Get().Template("setup"), drive, fs::copy_options::recursive);
  fs::copy_file(fs::path(MORVANE_SOURCE_DIR) / "strcomp/sample/MORVSTR.CTL",
                drive / "BBS" / "DATA" / "MORVSTR.CTL");
  WriteFileBytes(Conf(), "[autoexec]\nmount c \"" + drive.string() + "\"\n");
  RunOptions options;
  options.cwd = drive / "BBS";
  // Only MORVANE_DOSBOX_CONF is passed here; no MORVANE_DRIVE_ variable helps the programs to find
  // the board.
  options.env = {{"MORVANE_DOSBOX_CONF", Conf().string()}};
  const auto mvstr = morvane::testsupport::RunBuiltProgram(MVSTR_EXE, options);
  EXPECT_EQ(mvstr.exitCode, 0) << mvstr.err;
  EXPECT_TRUE(fs::exists(drive / "BBS" / "DATA" / "STRING.DAT"));
  // The same options serve the next run, so folder and environment are those MVSTR had and only
  // the arguments change.
  options.args = {"user", "list", "--csv"};
  const auto list = morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_NE(list.out.find("1,SYSOP,"), std::string::npos) << list.out;

  // Mounted elsewhere, the board's folder lies on no drive: refused before any file.
  WriteFileBytes(Conf(), "[autoexec]\nmount c \"" + (dir_ / "cd").string() + "\"\n");
  // Taken before the refused run and compared after it, to show that MVSTR left the strings as
  // they were.
  const std::string strings = ReadFileBytes(drive / "BBS" / "DATA" / "STRING.DAT");
  // The words of "user list --csv" are still in the options and must not go to MVSTR.
  options.args.clear();
  const auto elsewhere = morvane::testsupport::RunBuiltProgram(MVSTR_EXE, options);
  EXPECT_NE(elsewhere.exitCode, 0);
  EXPECT_NE(elsewhere.err.find("lies under no DOS drive (drives now: C: " + (dir_ / "cd").string()),
            std::string::npos)
      << elsewhere.err;
  // Compared inside EXPECT_TRUE, so that a difference does not print the bytes of both files.
  EXPECT_TRUE(ReadFileBytes(drive / "BBS" / "DATA" / "STRING.DAT") == strings);
}

}  // namespace
}  // namespace morvane::board
