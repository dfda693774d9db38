// The boards the morvane tests run on: a fresh installation made by SETUP (its strings
// compiled by MVSTR), and the program run in it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "board/record_json.h"
#include "testsupport/testsupport.h"

namespace morvane::board {

namespace fs = std::filesystem;
using morvane::testsupport::ProgramRun;
using morvane::testsupport::ReadFileBytes;
using morvane::testsupport::RunOptions;
using morvane::testsupport::ScratchDir;
using morvane::testsupport::WriteFileBytes;

using Env = std::vector<std::pair<std::string, std::string>>;

inline ProgramRun Morvane(const std::vector<std::string>& args, const fs::path& cwd, Env env = {}) {
  RunOptions options;
  options.args = args;
  options.cwd = cwd;
  options.env = std::move(env);
  return morvane::testsupport::RunBuiltProgram(MORVANE_EXE, options);
}

// Every board file below root (the board lock's file is none).
inline std::vector<fs::path> FilesBelow(const fs::path& root) {
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    // The board's history (MVHIST) holds no board file of its own.
    if (it->is_directory() && it->path().filename() == "MVHIST") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && !morvane::testsupport::IsBoardLockFile(it->path())) {
      files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// show --json, then load of that document: the file must come back byte for byte. Gives
// the kind the document named.
inline std::string RoundTrip(const fs::path& file, const fs::path& scratch) {
  const std::string before = ReadFileBytes(file);
  const auto show = Morvane({"show", "--json", file.string()}, scratch);
  EXPECT_EQ(show.exitCode, 0) << file << "\n" << show.err;
  const fs::path document = scratch / "document.json";
  WriteFileBytes(document, show.out);
  const auto load = Morvane({"load", document.string(), file.string()}, scratch);
  EXPECT_EQ(load.exitCode, 0) << file << "\n" << load.err;
  EXPECT_TRUE(ReadFileBytes(file) == before) << file << " changed";
  return Json::parse(show.out).value("kind", "");
}

// A board installed by SETUP with every default accepted, on drive C: at a scratch
// folder, its strings compiled from the sample control file.
class FreshBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Home());
    fs::copy_file(fs::path(MORVANE_SOURCE_DIR) / "strcomp/sample/MORVSTR.CTL",
                  Home() / "MORVSTR.CTL");
    // The sysop's start menu, which SETUP moves into the menu folder.
    WriteFileBytes(Home() / "LOGON.MNU", "menu\r\n");
    RunOptions options;
    options.input = "\n\n\n\n\n\n\n\n\n";
    options.cwd = Home();
    options.env = DriveC();
    const auto setup = morvane::testsupport::RunBuiltProgram(SETUP_EXE, options);
    ASSERT_EQ(setup.exitCode, 0) << setup.err;
    options.input.clear();
    const auto mvstr = morvane::testsupport::RunBuiltProgram(MVSTR_EXE, options);
    ASSERT_EQ(mvstr.exitCode, 0) << mvstr.err;
  }

  fs::path Home() const { return drive_.Path() / "BBS"; }
  fs::path Data(const std::string& name) const { return Home() / "DATA" / name; }
  Env DriveC() const { return {{"MORVANE_DRIVE_C", drive_.Path().string()}}; }

  ProgramRun Check(Env env) { return Morvane({"check"}, Home(), std::move(env)); }

  ScratchDir drive_;
  ScratchDir scratch_;
};

}  // namespace morvane::board
