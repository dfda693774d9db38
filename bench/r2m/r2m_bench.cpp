// Times R2M converting a generated Renegade board against `cp` of the board's USERS.DAT,
// and reports R2M's peak memory, at each board size given on the command line (default
// 10,000, 32,768 and 200,000 users). R2M runs with "y" and Enter piped in and its screen
// going to /dev/null. 32,768 is the largest user file R2M converts: the user index
// numbers accounts with 16 bits, so a larger file is refused (exit 201) before any user
// output is made, and its line shows the time and memory of that refusal.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
    user.ComputerType.Set("An IBM compatible with a long description");
    user.RenegadeStatusByte = static_cast<std::uint8_t>(k);
    user.UserFlags.bits[0] = static_cast<std::uint8_t>(k);
    user.ARFlags.Insert(static_cast<char>('A' + k % 26));
    Append(dat, user);
    Append(idx, entry);
  }
}

struct Outcome {
  double seconds = 0;
  long maxRssKb = 0;
  int status = 0;
};

// Runs argv in `cwd` with stdin from `input` and stdout and stderr to /dev/null.
Outcome Spawn(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& input,
              const std::vector<std::string>& env) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int in = open(input.c_str(), O_RDONLY);
    const int null = open("/dev/null", O_WRONLY);
    if (in < 0 || null < 0) _exit(126);
    dup2(in, 0);
    dup2(null, 1);
    dup2(null, 2);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  Outcome outcome;
  rusage usage{};
  wait4(pid, &outcome.status, 0, &usage);
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.maxRssKb = usage.ru_maxrss;
  return outcome;
}

// The fastest of a few runs (both sides read warm files), with the largest peak memory.
Outcome Best(int runs, const std::vector<std::string>& argv, const fs::path& cwd,
             const fs::path& input, const std::vector<std::string>& env) {
  Outcome best;
  for (int i = 0; i < runs; ++i) {
    const Outcome o = Spawn(argv, cwd, input, env);
    if (i == 0 || o.seconds < best.seconds) {
      const long rss = std::max(best.maxRssKb, o.maxRssKb);
      best = o;
      best.maxRssKb = rss;
    } else {
      best.maxRssKb = std::max(best.maxRssKb, o.maxRssKb);
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {10000, 32768, 200000};

  char pattern[] = "/tmp/r2m_bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path scratch = pattern;
  const fs::path keys = scratch / "keys";
  std::ofstream(keys) << "y\n";

  std::printf("%10s %12s %12s %8s %14s %12s  %s\n", "users", "cp (ms)", "R2M (ms)", "ratio",
              "R2M peak (KB)", "cp peak (KB)", "R2M exit");
  for (long users : sizes) {
    const fs::path board = scratch / ("board" + std::to_string(users));
    WriteBoard(board, users);
    const std::string drive = "MORVANE_DRIVE_C=" + board.string();
    const Outcome copy = Best(15, {"/bin/cp", "DATA/USERS.DAT", "USERS.CPY"}, board, keys, {});
    const Outcome r2m = Best(15, {R2M_EXE}, board, keys, {drive, "MORVANE_NO_DELAY=1"});
    const int exitCode = WIFEXITED(r2m.status) ? WEXITSTATUS(r2m.status) : -1;
    std::printf("%10ld %12.1f %12.1f %8.2f %14ld %12ld  %d\n", users, copy.seconds * 1e3,
                r2m.seconds * 1e3, r2m.seconds / copy.seconds, r2m.maxRssKb, copy.maxRssKb,
                exitCode);
    std::fflush(stdout);
    fs::remove_all(board);
  }
  fs::remove_all(scratch);
  return 0;
}
