// Writes a board with a large user file: make_user_file DIRECTORY ACCOUNTS.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/mvflags/user_file_generator.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DIRECTORY ACCOUNTS\n", argv[0]);
    return 2;
  }
  const auto accounts = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const auto file = morvane::bench::MakeBoard(argv[1], accounts);
  std::printf("%s: %u accounts behind record 0\n", file.string().c_str(), accounts);
  return 0;
}
