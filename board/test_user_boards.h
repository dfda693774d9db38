// The two boards the account commands' tests run on, made once per test binary: a fresh
// SETUP installation, and the same installation with the user files R2M wrote for a
// Renegade board of four accounts (account 2's status flag set, as the index repeats it).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "convert/test_renegade_board.h"
#include "testsupport/testsupport.h"

namespace morvane::board {

class UserBoards {
 public:
  static const UserBoards& Get() {
    static const UserBoards boards;
    return boards;
  }
  std::filesystem::path Template(const std::string& kind) const { return root_.Path() / kind; }

 private:
  UserBoards() {
    const std::filesystem::path setup = Template("setup") / "BBS";
    std::filesystem::create_directories(setup);
    testsupport::RunOptions options;
    options.input = "\n\n\n\n\n\n\n\n\n";
    options.cwd = setup;
    options.env = {{"MORVANE_DRIVE_C", Template("setup").string()}};
    const auto run = morvane::testsupport::RunBuiltProgram(SETUP_EXE, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    std::filesystem::copy(Template("setup"), Template("r2m"),
                          std::filesystem::copy_options::recursive);
    convert::test::RenegadeBoard renegade;
    renegade.users = std::vector{convert::test::SampleUser(0), convert::test::SampleUser(1),
                                 convert::test::SampleUser(2), convert::test::SampleUser(3)};
    (*renegade.users)[2].RenegadeStatusByte = 2;  // a status flag the index repeats
    const std::filesystem::path rg = root_.Path() / "renegade";
    std::filesystem::create_directories(rg);
    renegade.WriteTo(rg);
    const auto r2m = convert::test::RunR2MIn(rg);
    EXPECT_EQ(r2m.exitCode, 0) << r2m.err;
    const std::filesystem::path data = Template("r2m") / "BBS" / "DATA";
    std::filesystem::copy_file(rg / "DATA" / "USERS.MVD", data / "USERS.DAT",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(rg / "DATA" / "USERS.NEX", data / "USERS.IDX",
                               std::filesystem::copy_options::overwrite_existing);
  }
  testsupport::ScratchDir root_;
};

}  // namespace morvane::board
