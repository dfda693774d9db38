// Writes the small Renegade board of the converter's tests into a folder, for the demo
// and for trying R2M by hand: RENEGADE.DAT there, the bases and users in its DATA
// folder, which RENEGADE.DAT names by the DOS path given.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "convert/test_renegade_board.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs(
        "Usage: make_renegade_board FOLDER DATA-PATH\n"
        "Writes a Renegade v10.05 board of three users, two message bases and three file\n"
        "bases: FOLDER/RENEGADE.DAT, naming DATA-PATH (the DOS path of FOLDER/DATA, with\n"
        "its trailing backslash, as R2M will see it), and the other files in FOLDER/DATA.\n",
        stderr);
    return 2;
  }
  try {
    morvane::convert::test::RenegadeBoard board;
    board.config.RenegadeDataPath.Set(argv[2]);
    board.WriteTo(std::filesystem::path(argv[1]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_renegade_board: %s\n", e.what());
    return 1;
  }
  return 0;
}
