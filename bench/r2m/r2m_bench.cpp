// Times R2M converting a generated Renegade board (20 message and 20 file bases and the
// given numbers of users, default 10,000 and 32,768, the largest user file R2M takes)
// against its floor, a C program that reads the same USERS.DAT and writes the same
// bytes of USERS.NEX and USERS.MVD in blocks of 512 records. R2M runs with "y" and
// Enter piped in and its screen to /dev/null. The two run in interleaved rounds and the
// ratio is taken per round; the floor's files must hold the same bytes as R2M's.
// Goal: at most 1.3 times the floor at 32,768 users; peak memory flat.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "convert/renegade_records.h"

namespace fs = std::filesystem;
using namespace morvane::convert;

namespace {

template <class R>
void Append(std::ofstream& out, const R& record) {
  out.write(reinterpret_cast<const char*>(&record), sizeof(R));
}

void WriteBoard(const fs::path& root, long users) {
  fs::create_directories(root / "DATA");
  {
    RenegadeConfigRecord config{};
    config.RenegadeDataPath.Set("C:\\DATA\\");
    config.RenegadeMsgPath.Set("C:\\MSGS\\");
    std::ofstream out(root / "RENEGADE.DAT", std::ios::binary);
    Append(out, config);
  }
  {
    std::ofstream out(root / "DATA" / "NETWORK.DAT", std::ios::binary);
    Append(out, RenegadeNetworkRecord{});
  }
  {
    std::ofstream out(root / "DATA" / "MBASES.DAT", std::ios::binary);
    for (int k = 0; k < 20; ++k) {
      RenegadeMessageBaseRecord base{};
      base.BaseName.Set("Message base " + std::to_string(k));
      base.FileName.Set("MSG" + std::to_string(k));
      Append(out, base);
    }
  }
  {
    std::ofstream out(root / "DATA" / "FBASES.DAT", std::ios::binary);
    for (int k = 0; k < 20; ++k) {
      RenegadeFileBaseRecord base{};
      base.BaseName.Set("File base " + std::to_string(k));
      base.FileName.Set("FILE" + std::to_string(k));
      Append(out, base);
    }
  }
  std::ofstream dat(root / "DATA" / "USERS.DAT", std::ios::binary);
  std::ofstream idx(root / "DATA" / "USERS.IDX", std::ios::binary);
  RenegadeUserRecord user{};
  const RenegadeUserIndexRecord entry{};
  for (long k = 0; k < users; ++k) {
    user.UserName.Set("USER NUMBER " + std::to_string(k));
    user.RealName.Set("Real Name " + std::to_string(k));
    user.Password.Set("PW" + std::to_string(k));
    user.RenegadeStatusByte = static_cast<std::uint8_t>(k);
    user.UserFlags.bits = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 3),
                           static_cast<std::uint8_t>(k >> 5)};
    char text361[16];
    std::snprintf(text361, sizeof text361, "T%ld", k % 1000);
    user.Text361.Set(k % 3 == 0 ? "" : text361);
    user.ComputerType.Set(std::string(static_cast<std::size_t>(k % 36), 'C'));
    user.Value405.Set(static_cast<std::int32_t>(k * 7));
    user.Values417[static_cast<std::size_t>(k % 10)].Set(static_cast<std::int16_t>(k));
    user.ARFlags.Insert(static_cast<char>('A' + k % 26));
    Append(dat, user);
    Append(idx, entry);
  }
}

}  // namespace

int main(int argc, char** argv) try {
  const int rounds = morvane::bench::RoundsFromArgs(argc, argv, 15);
  std::vector<long> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {10000, 32768};
  constexpr double kGoal = 1.3;
  const morvane::bench::Scratch scratch("r2m-bench");
  std::printf("R2M against the C floor, %d interleaved rounds\n", rounds);
  morvane::bench::PrintComparisonHeader("users", "floor");
  bool allMet = true;
  bool sameBytes = true;
  std::vector<long> peaks;
  for (long users : sizes) {
    const fs::path board = scratch.Path() / ("board" + std::to_string(users));
    const fs::path data = board / "DATA";
    WriteBoard(board, users);
    const std::vector<std::string> r2m = {R2M_EXE};
    const std::vector<std::string> env = {"MORVANE_DRIVE_C=" + board.string(),
                                          "MORVANE_NO_DELAY=1"};
    const std::vector<std::string> floor = {FLOOR_EXE, data.string()};
    morvane::bench::Comparison c;
    for (int r = 0; r < rounds; ++r) {
      if (r % 2 == 0) {
        const auto f = morvane::bench::RunChild(floor, board);
        c.Add(f, morvane::bench::RunChild(r2m, board, "y\n", env));
      } else {
        const auto p = morvane::bench::RunChild(r2m, board, "y\n", env);
        c.Add(morvane::bench::RunChild(floor, board), p);
      }
    }
    const bool same = morvane::bench::SameBytes(data / "USERS.MVD", data / "FLOOR.MVD") &&
                      morvane::bench::SameBytes(data / "USERS.NEX", data / "FLOOR.NEX");
    sameBytes = sameBytes && same;
    if (!morvane::bench::PrintComparison(std::to_string(users), c, kGoal) && users == 32768) {
      allMet = false;
    }
    if (!same) std::printf("  USERS.MVD or USERS.NEX differs from the floor's\n");
    peaks.push_back(c.programPeakKb);
    fs::remove_all(board);
  }
  const bool flat = peaks.back() <= peaks.front() + peaks.front() / 10;
  std::printf("goal at 32,768 users: %s; output bytes: %s; peak memory %s\n",
              allMet ? "met" : "missed", sameBytes ? "the same as the floor's" : "DIFFERENT",
              flat ? "flat" : "GROWS");
  return sameBytes ? 0 : 1;
} catch (const std::exception& e) {
  std::fprintf(stderr, "r2m_bench: %s\n", e.what());
  return 1;
}
