// For fuzz targets whose input is a whole file of records: libFuzzer's default longest
// input (4096 bytes) holds only a record or two of the larger kinds, so each such
// target asks for room for many records unless its runner set -max_len itself.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace morvane::fuzzing {

// Called from LLVMFuzzerInitialize, which libFuzzer runs before it reads its flags.
inline void DefaultMaxLen(int* argc, char*** argv, std::size_t maxLen) {
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return;
  }
  static std::string flag;
  static std::vector<char*> args;
  flag = "-max_len=" + std::to_string(maxLen);
  args.assign(*argv, *argv + *argc);
  args.push_back(flag.data());
  args.push_back(nullptr);
  *argv = args.data();
  *argc += 1;
}

}  // namespace morvane::fuzzing
