// SETUP where a board is there already, and SETUP by options, through the real program:
// what it replaces is kept byte for byte in the folder it names, answers and options it
// could not carry out are refused before anything is written.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "host/dos_path.h"
#include "records/main_config.h"
#include "records/record_file.h"
#include "setup/scripted_keys.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::setup {
namespace {

namespace fs = std::filesystem;
using fixtures::kAcceptEverything;
using fixtures::kProceedAndAcceptEverything;
using morvane::testsupport::ProgramRun;
using morvane::testsupport::ReadFileBytes;
using morvane::testsupport::RunOptions;
using morvane::testsupport::ScratchDir;
using morvane::testsupport::SnapshotTree;
using morvane::testsupport::WriteFileBytes;

using Tree = std::map<std::string, std::string>;

class ExistingBoard : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(Home()); }
  fs::path Home() const { return drive_.Path() / "BBS"; }

  ProgramRun Run(const std::string& keys, std::vector<std::string> args = {},
                 const fs::path& cwd = {}) {
    RunOptions options;
    options.input = keys;
    options.args = std::move(args);
    options.cwd = cwd.empty() ? Home() : cwd;
    options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
    return testsupport::RunBuiltProgram(SETUP_EXE, options);
  }

  Tree Snapshot() const {
    Tree tree;
    for (auto& [name, bytes] : SnapshotTree(drive_.Path())) tree[name] = bytes;
    return tree;
  }
  // The board's files, its history (MVHIST, wherever SETUP kept one) put aside.
  Tree Board() const {
    Tree tree = Snapshot();
    std::erase_if(tree, [](const auto& e) { return e.first.find("MVHIST/") != std::string::npos; });
    return tree;
  }
  // morvane undo [N] of the board whose home is `home` (default: the home).
  ProgramRun Undo(std::vector<std::string> args = {}, const fs::path& home = {}) {
    RunOptions options;
    options.args = {"undo"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.cwd = home.empty() ? Home() : home;
    options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
    return testsupport::RunBuiltProgram(MORVANE_EXE, options);
  }

  // A board in use: installed, then the accounts and boards of a Renegade board that
  // R2M converted copied in as the README says (its file boards from record 1 on), the
  // sysop's own password set, its own menu, and a newer menu of the distribution
  // unpacked into the home.
  void MakeBoardInUse() {
    ASSERT_EQ(Run(kAcceptEverything).exitCode, 0);
    RunOptions renegade;
    renegade.args = {(drive_.Path() / "RG").string(), "C:\\RG\\DATA\\"};
    renegade.cwd = drive_.Path();
    ASSERT_EQ(testsupport::RunBuiltProgram(MAKE_RENEGADE_BOARD_EXE, renegade).exitCode, 0);
    RunOptions r2m;
    r2m.input = "y\n";
    r2m.cwd = drive_.Path() / "RG";
    r2m.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
    const ProgramRun converted = testsupport::RunBuiltProgram(R2M_EXE, r2m);
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const fs::path from = drive_.Path() / "RG" / "DATA";
    const fs::path data = Home() / "DATA";
    WriteFileBytes(data / "USERS.DAT", ReadFileBytes(from / "USERS.MVD"));
    WriteFileBytes(data / "USERS.IDX", ReadFileBytes(from / "USERS.NEX"));
    WriteFileBytes(data / "MBOARDS.DAT", ReadFileBytes(from / "MBOARDS.DAT"));
    constexpr std::size_t kFileBoardSize = 293;
    WriteFileBytes(data / "FBOARDS.DAT",
                   ReadFileBytes(data / "FBOARDS.DAT").substr(0, kFileBoardSize) +
                       ReadFileBytes(from / "FBOARDS.DAT").substr(kFileBoardSize));
    std::string config = ReadFileBytes(Home() / "MORVANE.DAT");
    config.replace(857, 8, "\x07SECRETS");  // the sysop password
    WriteFileBytes(Home() / "MORVANE.DAT", config);
    WriteFileBytes(Home() / "MENUS" / "MAIN.MNU", "the board's own menu");
    WriteFileBytes(Home() / "main.mnu", "a newer menu of the distribution");
    fs::remove_all(drive_.Path() / "RG");  // not part of the board
  }

  ScratchDir drive_;
};

TEST_F(ExistingBoard, EnterAtEveryQuestionKeepsEveryFileItReplaces) {
  MakeBoardInUse();
  // Modes of the sysop's own choosing, which the way back gives back too.
  fs::permissions(Home() / "MORVANE.DAT", fs::perms(0600));
  fs::permissions(Home() / "DATA" / "USERS.DAT", fs::perms(0640));
  fs::permissions(Home() / "MENUS" / "MAIN.MNU", fs::perms(0644));
  const Tree before = Board();
  const ProgramRun run = Run(kProceedAndAcceptEverything);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Proceed? Yes"), std::string::npos) << run.out;
  // Named before it proceeds and again, as the run's entry, on the closing screen.
  EXPECT_NE(run.out.find("kept in the board's history, C:\\BBS\\MVHIST\n"), std::string::npos);
  EXPECT_NE(run.out.find(" The files it replaced are kept in C:\\BBS\\MVHIST\\H0000002\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "Undo: morvane undo 2 (C:\\BBS\\MVHIST\\H0000002)\n");
  EXPECT_EQ(Board().at("BBS/MENUS/MAIN.MNU"), "a newer menu of the distribution");

  // A second run the same day is an entry of its own; no count of runs ever fails.
  const ProgramRun second = Run(kProceedAndAcceptEverything);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.err, "Undo: morvane undo 3 (C:\\BBS\\MVHIST\\H0000003)\n");

  // Both taken back: the board as it was, byte for byte, every file in its mode.
  const ProgramRun undo = Undo({"2"});
  ASSERT_EQ(undo.exitCode, 0) << undo.err;
  EXPECT_EQ(undo.out, "Undone: entries 3 to 2\n");
  EXPECT_EQ(Board(), before);
  for (const auto& [name, mode] :
       {std::pair{"MORVANE.DAT", 0600}, std::pair{"DATA/USERS.DAT", 0640},
        std::pair{"MENUS/MAIN.MNU", 0644}}) {
    EXPECT_EQ(fs::status(Home() / name).permissions(), fs::perms(mode)) << name;
  }
}

TEST_F(ExistingBoard, RunInTheDataFolderWarnsFirst) {
  MakeBoardInUse();
  const fs::path data = Home() / "DATA";
  const Tree before = Snapshot();
  const ProgramRun declined = Run("n", {}, data);
  EXPECT_EQ(declined.exitCode, 1) << declined.err;
  EXPECT_EQ(Snapshot(), before) << "nothing changed";
  EXPECT_TRUE(std::regex_search(
      declined.out, std::regex("WARNING!!  \"[A-Z.]+\\.[A-Z]{3}\" and [0-9]+ other files already "
                               "exist\\.\\.\n")))
      << declined.out;

  const Tree board = Board();
  const ProgramRun run = Run(kProceedAndAcceptEverything, {}, data);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("kept in the board's history, C:\\BBS\\DATA\\MVHIST\n"), std::string::npos)
      << run.out;
  // A board made inside the data folder, files moved into DATA\DATA and made anew: the
  // undo in that folder takes every one of them back.
  EXPECT_TRUE(fs::exists(data / "DATA"));
  const ProgramRun undo = Undo({}, data);
  ASSERT_EQ(undo.exitCode, 0) << undo.err;
  EXPECT_EQ(Board(), board);
}

TEST_F(ExistingBoard, AnAnswerLeadingToAnotherBoardsFilesWarnsBeforeAnythingIsWritten) {
  MakeBoardInUse();
  const fs::path fresh = drive_.Path() / "NEW";
  fs::create_directories(fresh);
  const Tree before = Snapshot();
  const ProgramRun run = Run("\n\nYc:\\bbs\\data\n\n\n\nn", {}, fresh);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.out.find("Proceed? No "), std::string::npos) << run.out;
  EXPECT_EQ(Snapshot(), before);
}

// What SETUP by options stores, from a table of option sets: no key is read (standard
// input is empty) and no question or page is shown.
TEST_F(ExistingBoard, OptionsInstallWithoutAKey) {
  // Each case: the options; the data, attach, archive and protocol paths stored.
  const testsupport::TestCase<std::vector<std::string>,
                              std::tuple<std::string, std::string, std::string, std::string>>
      cases[] = {
          {{"--defaults"},
           {"C:\\BBS\\DATA\\", "C:\\BBS\\FMAIL\\", "C:\\BBS\\ARCS\\", "C:\\BBS\\PROT\\"}},
          {{"--data", "c:\\bbs\\files"},
           {"C:\\BBS\\FILES\\", "C:\\BBS\\FMAIL\\", "C:\\BBS\\ARCS\\", "C:\\BBS\\PROT\\"}},
          {{"--attach", "mail", "--archive", "C:\\BBS\\TOOLS\\\\", "--protocol", "xfer"},
           {"C:\\BBS\\DATA\\", "MAIL\\", "C:\\BBS\\TOOLS\\", "XFER\\"}},
          {{"--protocol", "p", "--data", "d", "--archive", "a", "--attach", "f", "--defaults"},
           {"D\\", "F\\", "A\\", "P\\"}},
      };
  testsupport::ForEachCase(cases, [&](const std::vector<std::string>& args, const auto& paths) {
    const auto& [data, attach, arcs, prot] = paths;
    fs::remove_all(Home());
    fs::create_directories(Home());
    const ProgramRun run = Run("", args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "Undo: morvane undo 1 (C:\\BBS\\MVHIST\\H0000001)\n");
    EXPECT_EQ(run.out.find("Thank you for choosing"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Proceed?"), std::string::npos);
    EXPECT_NE(run.out.find(" Morvane BBS Installation complete."), std::string::npos);
    EXPECT_EQ(run.out.find("Press any key"), std::string::npos) << "no pause";
    host::DriveMap drives;
    drives.Map('C', drive_.Path());
    host::DosNames::SetCurrent(host::DosNames(drives, Home()));
    auto file = records::RecordFile<records::MainConfigRecord>::Open("C:\\BBS\\MORVANE.DAT",
                                                                     host::OpenMode::kRead);
    records::MainConfigRecord config{};
    file.Read(0, config);
    EXPECT_EQ(config.DataPath.Get(), data);
    EXPECT_EQ(config.AttachPath.Get(), attach);
    EXPECT_EQ(config.ArcsPath.Get(), arcs);
    EXPECT_EQ(config.ProtPath.Get(), prot);
  });
}

TEST_F(ExistingBoard, RefusedOptionsWriteNothing) {
  // Each case: the options; what standard error says.
  const testsupport::TestCase<std::vector<std::string>, std::string> cases[] = {
      {{"--data", "d:\\data"},
       "--data D:\\DATA is refused: drive D: is not mapped (set MORVANE_DRIVE_D)"},
      {{"--attach", "c:\\nowhere\\fmail"},
       "--attach C:\\NOWHERE\\FMAIL is refused: its folder C:\\NOWHERE does not exist"},
      {{"--archive", "c:\\bbs\\aux"},
       "--archive C:\\BBS\\AUX is refused: \"AUX\" is a DOS device name"},
      {{"--protocol", std::string(46, 'P')}, "the field takes 45 characters"},
      {{"--data"}, "option '--data' needs DIR"},
      {{"--defaults", "--defaults"}, "option '--defaults' is given twice"},
      {{"--reinstall"}, "--reinstall goes with --defaults or the directory options"},
      {{"--bogus"}, "unknown option '--bogus'"},
  };
  WriteFileBytes(Home() / "main.mnu", "menu");
  const Tree before = Snapshot();
  testsupport::ForEachCase(cases,
                           [&](const std::vector<std::string>& args, const std::string& said) {
                             const ProgramRun run = Run("", args);
                             EXPECT_EQ(run.exitCode, 2) << run.err;
                             EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
                             EXPECT_EQ(run.out, "");
                             EXPECT_EQ(Snapshot(), before);
                           });
}

TEST_F(ExistingBoard, OptionsRefuseAnExistingBoardUnlessReinstall) {
  MakeBoardInUse();
  const Tree before = Snapshot();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--defaults"}, {"--data", "c:\\bbs\\data"}}) {
    const ProgramRun refused = Run("", args);
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_NE(refused.err.find("WARNING!!  \"MORVANE.DAT\" file already exists..\n"
                               "Morvane has already been initialized!\n"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--reinstall"), std::string::npos);
    EXPECT_EQ(Snapshot(), before);
  }

  const ProgramRun run = Run("", {"--defaults", "--reinstall"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // No pause shows the closing page on a terminal: standard error names the entry too.
  EXPECT_EQ(run.err,
            "SETUP: the files it replaced are kept in C:\\BBS\\MVHIST\\H0000002\n"
            "Undo: morvane undo 2 (C:\\BBS\\MVHIST\\H0000002)\n");
  EXPECT_NE(Snapshot().at("BBS/MORVANE.DAT"), before.at("BBS/MORVANE.DAT"));
  const Tree board = Board();
  const ProgramRun undo = Undo();
  ASSERT_EQ(undo.exitCode, 0) << undo.err;
  Tree back = Snapshot();
  std::erase_if(back, [](const auto& e) {
    return e.first.find("MVHIST/H0000002") != std::string::npos ||
           e.first.find("MVHIST/H0000003") != std::string::npos;
  });
  EXPECT_EQ(back, before);
  EXPECT_NE(board, Board());
}

// A run killed half-way (SIGKILL, which nothing can catch: no line is written) has its
// entry on disk; the undo finishes the way back: the board as it was.
TEST_F(ExistingBoard, ARunKilledHalfWayIsUndone) {
  MakeBoardInUse();
  const ProgramRun reference = Run(kProceedAndAcceptEverything);
  ASSERT_EQ(reference.exitCode, 0);
  const std::size_t creation = reference.out.find("[ Creating Paths ]");
  ASSERT_NE(creation, std::string::npos);
  ASSERT_EQ(Undo({"2"}).exitCode, 0);
  const Tree before = Board();
  // Entries 2 and 3 are the reference run and its undo; a killed run that changed
  // something left entry 4.
  const fs::path entry = Home() / "MVHIST" / "H0000004";
  const fs::path manifest = entry / "MANIFEST.TXT";
  bool killed = false;
  for (const std::size_t extra :
       {std::size_t{2000}, std::size_t{6000}, std::size_t{12000}, std::size_t{500}}) {
    RunOptions options;
    options.input = kProceedAndAcceptEverything;
    options.cwd = Home();
    options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
    options.signal = SIGKILL;
    options.signalAfterBytes = creation + extra;
    const ProgramRun run = testsupport::RunBuiltProgram(SETUP_EXE, options);
    if (run.exitCode == 0 || !fs::exists(manifest)) {
      if (fs::exists(manifest)) {
        ASSERT_EQ(Undo({"4"}).exitCode, 0);
      }
      fs::remove_all(Home() / "MVHIST" / "H0000005");
      fs::remove_all(entry);
      // Killed before its first change, the run changed no file of the board; it may
      // leave the temporary file of the first file it was writing, which no entry names.
      Tree board = Board();
      std::erase_if(board, [](const auto& e) { return e.first.ends_with(".part"); });
      for (const auto& [name, bytes] : Board()) {
        if (name.ends_with(".part")) fs::remove(drive_.Path() / name);
      }
      ASSERT_EQ(board, before);
      continue;
    }
    killed = true;
    EXPECT_EQ(run.err.find("Undo:"), std::string::npos) << run.err;
    const std::string entryText = ReadFileBytes(manifest);
    const ProgramRun undo = Undo({"4"});
    ASSERT_EQ(undo.exitCode, 0) << undo.err;
    EXPECT_EQ(Board(), before) << entryText;
    break;
  }
  EXPECT_TRUE(killed) << "no run was killed during the creation";
}

// The README's scripted install, its lines run as they stand (less their comments) twice
// over: a board is made, answers of one's own are refused over it, and --reinstall
// installs anew with a copy, each time.
TEST_F(ExistingBoard, TheReadmesScriptedInstallRunTwice) {
  std::ifstream readme(fs::path(MORVANE_SOURCE_DIR) / "README.md");
  std::string block, line;
  bool inside = false;
  std::vector<std::string> lines;
  while (std::getline(readme, line)) {
    if (line.starts_with("```")) {
      if (inside && block.find("SETUP --defaults --reinstall") != std::string::npos) break;
      inside = line == "```sh";
      lines.clear();
      block.clear();
    } else if (inside) {
      block += line + "\n";
      lines.push_back(line.substr(0, line.find(" #")));
    }
  }
  ASSERT_NE(block.find("SETUP --defaults --reinstall"), std::string::npos) << "not in README.md";
  std::string script;
  for (std::string l : lines) {
    for (std::size_t at; (at = l.find("/srv/dos")) != std::string::npos;)
      l.replace(at, 8, drive_.Path().string());
    script += l + "\necho $? >> " + (drive_.Path() / "statuses").string() + "\n";
  }
  RunOptions options;
  options.args = {"-c", script};
  options.cwd = drive_.Path();
  options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()},
                 {"PATH", fs::path(SETUP_EXE).parent_path().string() + ":/usr/bin:/bin"}};

  ASSERT_EQ(testsupport::RunBuiltProgram("/bin/bash", options).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(drive_.Path() / "statuses"), "0\n0\n1\n0\n");
  const Tree once = Board();

  ASSERT_EQ(testsupport::RunBuiltProgram("/bin/bash", options).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(drive_.Path() / "statuses"), "0\n0\n1\n0\n0\n1\n1\n0\n");
  // The answers of one's own were refused both times: nothing of them was made.
  EXPECT_FALSE(fs::exists(Home() / "FILES"));
  EXPECT_FALSE(fs::exists(Home() / "MAIL"));
  EXPECT_NE(ReadFileBytes(Home() / "setup.log")
                .find(" The files it replaced are kept in C:\\BBS\\MVHIST\\H"),
            std::string::npos);
  // The second script's reinstall taken back: the board as the first script left it
  // (the log the script writes beside it aside).
  const ProgramRun undo = Undo();
  ASSERT_EQ(undo.exitCode, 0) << undo.err;
  Tree back = Board();
  back.erase("BBS/setup.log");
  back.erase("statuses");
  Tree first = once;
  first.erase("BBS/setup.log");
  first.erase("statuses");
  for (const auto& [name, bytes] : first) {
    EXPECT_TRUE(back.contains(name) && back.at(name) == bytes) << name << " not as it was";
  }
  for (const auto& [name, bytes] : back) EXPECT_TRUE(first.contains(name)) << name << " left";
}

// Without a drive setting SETUP says, before the start question, what drive C: is.
TEST(DriveMapping, NamedWithoutASettingOnly) {
  const std::string line =
      " Drive C: is the host's root folder /; MORVANE_DRIVE_C=/folder maps another.\n";
  ScratchDir dir;
  for (const bool mapped : {false, true}) {
    SCOPED_TRACE(mapped ? "mapped" : "no setting");
    RunOptions options;
    options.input = "\n\nN\n";  // declined: nothing matches, nothing is erased
    options.cwd = dir.Path();
    if (mapped) options.env = {{"MORVANE_DRIVE_C", dir.Path().string()}};
    const ProgramRun run = testsupport::RunBuiltProgram(SETUP_EXE, options);
    EXPECT_EQ(run.exitCode, 10) << run.err;
    const std::size_t at = run.out.find(line);
    EXPECT_EQ(at != std::string::npos, !mapped) << run.out;
    if (!mapped) {
      EXPECT_EQ(run.out.find(" SETUP will now install", at), at + line.size()) << run.out;
    }
  }
}

// Ctrl+C while the board is being made ends the run as ever; the last line says what was
// left half made, and that a new run finishes it.
TEST_F(ExistingBoard, AnInterruptedCreationSaysWhatIsHalfMade) {
  MakeBoardInUse();
  const ProgramRun reference = Run(kProceedAndAcceptEverything);
  ASSERT_EQ(reference.exitCode, 0);
  std::size_t creation = reference.out.find("[ Creating Paths ]");
  ASSERT_NE(creation, std::string::npos);
  bool stopped = false;
  for (const std::size_t extra :
       {std::size_t{0}, std::size_t{4000}, std::size_t{12000}, std::size_t{30000}}) {
    RunOptions options;
    options.input = kProceedAndAcceptEverything;
    options.cwd = Home();
    options.env = {{"MORVANE_DRIVE_C", drive_.Path().string()}};
    options.signal = SIGINT;
    options.signalAfterBytes = creation + extra;
    const ProgramRun run = testsupport::RunBuiltProgram(SETUP_EXE, options);
    if (run.exitCode != 128 + SIGINT || run.out.find("[ Creating Paths ]") == std::string::npos)
      continue;
    stopped = true;
    const std::string last = run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
    EXPECT_TRUE(std::regex_search(
        run.err, std::regex("SETUP was stopped at \"[^\"]+\": the board is half made \\(")))
        << run.err;
    EXPECT_NE(run.err.find("A new run of SETUP in C:\\BBS finishes it, or morvane undo takes it "
                           "back (the files it replaced are in C:\\BBS\\MVHIST)."),
              std::string::npos)
        << run.err;
    // A run that changed something before the signal names its undo last.
    if (run.err.find("Undo:") != std::string::npos) {
      EXPECT_TRUE(last.starts_with("Undo: morvane undo ")) << run.err;
    }
    break;
  }
  EXPECT_TRUE(stopped) << "no run was stopped during the creation steps";
}

}  // namespace
}  // namespace morvane::setup
