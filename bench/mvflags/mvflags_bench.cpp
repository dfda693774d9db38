// Times MVFLAGS option 1 (add AF flags A, B and C to every account) over boards of
// 10,000 and 200,000 accounts against one `cp` of the same user file, with standard
// output to /dev/null, and reports the ratio and each run's peak memory.
// Target: within 1.5 times the copy, and memory flat from the small board to the large.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/mvflags/user_file_generator.h"
#include "records/user.h"

namespace {

namespace fs = std::filesystem;

struct Timed {
  double seconds = 0;
  long maxRssKb = 0;
};

// Runs argv in `cwd` with `input` on standard input and standard output and error to
// /dev/null; gives the wall time and the child's peak resident memory.
Timed RunChild(const std::vector<std::string>& argv, const fs::path& cwd, const std::string& input,
               const std::vector<std::string>& env) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "MORVANE_", 8) != 0) envStrings.emplace_back(*e);
  }
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(pipeFds[0], 0);
    dup2(devNull, 1);
    dup2(devNull, 2);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(pipeFds[0]);
  // The keys fit in the pipe's buffer: write them all and end the input.
  if (write(pipeFds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::runtime_error("cannot write the keys");
  }
  close(pipeFds[1]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(argv[0] + " failed with status " + std::to_string(status));
  }
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

Timed Median(std::vector<Timed> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const Timed& a, const Timed& b) { return a.seconds < b.seconds; });
  return runs[runs.size() / 2];
}

// The last account must carry the new flags, or the timing measured nothing.
void CheckLastAccount(const fs::path& userFile) {
  morvane::records::UserRecord user;
  std::FILE* f = std::fopen(userFile.c_str(), "rb");
  if (f == nullptr) throw std::runtime_error("cannot open " + userFile.string());
  std::fseek(f, -static_cast<long>(sizeof user), SEEK_END);
  const bool read = std::fread(&user, sizeof user, 1, f) == 1;
  std::fclose(f);
  if (!read || !user.AFFlags.Has('A') || !user.AFFlags.Has('B') || !user.AFFlags.Has('C')) {
    throw std::runtime_error("MVFLAGS did not add the flags to the last account");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  const fs::path root = fs::temp_directory_path() / ("mvflags-bench-" + std::to_string(getpid()));
  std::printf("MVFLAGS option 1 (\"1ABC\\nQ\") against cp of the user file, median of %d runs\n",
              repeats);
  std::printf("%9s %10s %9s %9s %7s %13s %10s\n", "accounts", "file MB", "cp s", "MVFLAGS s",
              "ratio", "MVFLAGS KB", "cp KB");
  int failures = 0;
  for (const std::uint32_t accounts : {10000u, 200000u}) {
    const fs::path home = root / std::to_string(accounts);
    const fs::path userFile = morvane::bench::MakeBoard(home, accounts);
    const fs::path copy = home / "COPY.DAT";
    std::vector<Timed> copies;
    std::vector<Timed> updates;
    for (int r = 0; r < repeats; ++r) {
      fs::remove(copy);
      copies.push_back(RunChild({"cp", userFile.string(), copy.string()}, home, "", {}));
      updates.push_back(RunChild({MVFLAGS_EXE}, home, "1ABC\nQ",
                                 {"MORVANE_DRIVE_C=" + home.string(), "MORVANE_NO_DELAY=1"}));
    }
    CheckLastAccount(userFile);
    const Timed cp = Median(copies);
    const Timed mv = Median(updates);
    long peak = 0;
    for (const auto& u : updates) peak = std::max(peak, u.maxRssKb);
    const double ratio = mv.seconds / cp.seconds;
    std::printf("%9u %10.1f %9.3f %9.3f %7.2f %13ld %10ld\n", accounts,
                static_cast<double>(fs::file_size(userFile)) / 1e6, cp.seconds, mv.seconds, ratio,
                peak, cp.maxRssKb);
    if (ratio > 1.5) ++failures;
    fs::remove_all(home);
  }
  fs::remove_all(root);
  std::printf("target: ratio at most 1.50 and MVFLAGS peak memory the same at both sizes%s\n",
              failures == 0 ? "" : " (ratio target missed)");
  return 0;
}
