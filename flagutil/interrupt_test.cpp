// MVFLAGS stopped by an ending signal: at random moments of a large rewrite (output to
// a pipe and to a file) every account is whole, old or new, the new ones first; and on
// a terminal the signal leaves the terminal as it was found.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "flagutil/account_bytes.h"
#include "records/main_config.h"
#include "testsupport/record_bytes.h"
#include "testsupport/table_cases.h"
#include "testsupport/testsupport.h"

namespace morvane::flagutil {
namespace {

namespace fs = std::filesystem;
using testsupport::RecordBytes;

constexpr int kAccounts = 3000;

// Account `number`, its AF flags none or "Z" alone (byte 3 bit 2).
std::string Account(int number, bool withFlagZ) {
  std::string bytes = userbytes::Account(number, "USER " + std::to_string(number));
  if (withFlagZ) userbytes::Put(bytes, userbytes::kAFFlags, userbytes::Flags(0, 0, 0, 0x04));
  return bytes;
}

// A board's home directory: MORVANE.DAT naming C:\DATA\, and a user file in DATA.
void WriteBoard(const fs::path& home, int accounts) {
  fs::create_directory(home / "DATA");
  records::MainConfigRecord config{};
  config.DataPath.Set("C:\\DATA\\");
  testsupport::WriteFileBytes(home / "MORVANE.DAT", RecordBytes(config));
  std::string users;
  for (int k = 0; k < accounts; ++k) users += Account(k, false);
  testsupport::WriteFileBytes(home / "DATA" / "USERS.DAT", users);
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(MassUpdateSignals, AtRandomMomentsEveryAccountIsWholeOldOrNewAndTheNewComeFirst) {
  std::vector<std::string> before, after;
  for (int k = 0; k < kAccounts; ++k) {
    before.push_back(Account(k, false));
    after.push_back(Account(k, k != 0));
  }
  // Moments by what the program has written: the accounts, and a line for each.
  const std::size_t written = kAccounts * (userbytes::kAccountSize + 20);
  const auto setUp = [](const fs::path& dir) {
    WriteBoard(dir, kAccounts);
    testsupport::RunOptions options;
    options.input = "1Z\nQ";
    options.cwd = dir;
    options.env = {{"MORVANE_DRIVE_C", dir.string()}};
    return options;
  };
  const auto check = [&](const testsupport::SignalMomentRun& moment, bool& stoppedMidway) {
    const std::string users = testsupport::ReadFileBytes(moment.dir / "DATA" / "USERS.DAT");
    ASSERT_EQ(users.size(), kAccounts * userbytes::kAccountSize);
    const auto record = [&](int k) {
      return users.substr(static_cast<std::size_t>(k) * userbytes::kAccountSize,
                          userbytes::kAccountSize);
    };
    EXPECT_EQ(record(0), before[0]);
    int rewritten = 0;  // accounts 1 to rewritten are new, the rest old
    while (rewritten + 1 < kAccounts &&
           record(rewritten + 1) == after[static_cast<std::size_t>(rewritten + 1)]) {
      ++rewritten;
    }
    for (int k = rewritten + 1; k < kAccounts; ++k) {
      ASSERT_EQ(record(k), before[static_cast<std::size_t>(k)]) << "account " << k;
    }
    EXPECT_LE(CountOf(moment.transcript, "Converting :USER "), static_cast<std::size_t>(rewritten))
        << "accounts named that are not on disk";
    if (moment.run.exitCode == 0) {
      EXPECT_EQ(rewritten, kAccounts - 1);
      return;
    }
    ASSERT_EQ(moment.run.exitCode, 128 + moment.signal) << moment.run.err;
    // A run stopped after its first change names its way back, the screen kept apart.
    EXPECT_EQ(moment.run.err, rewritten > 0 ? "Undo: morvane undo 1 (C:\\MVHIST\\H0000001)\n" : "");
    stoppedMidway = rewritten > 0 && rewritten < kAccounts - 1;
  };
  testsupport::RunAtRandomSignalMoments(MVFLAGS_EXE, written, setUp, check);
}

// MVFLAGS on a pseudo-terminal, waiting at its menu.
class TerminalRun {
 public:
  explicit TerminalRun(const fs::path& home) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    termios mode{};
    tcgetattr(slave_, &mode);
    mode.c_lflag |= ICANON | ECHO | ISIG;
    tcsetattr(slave_, TCSANOW, &mode);
    tcgetattr(slave_, &original_);
    const std::string drive = "MORVANE_DRIVE_C=" + home.string();
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      for (int fd = 0; fd <= 2; ++fd) dup2(slave_, fd);
      close(master_);
      close(slave_);
      if (chdir(home.c_str()) != 0) _exit(126);
      signal(SIGPIPE, SIG_DFL);
      morvane::testsupport::DefaultEndingSignals();
      char* argv[] = {const_cast<char*>(MVFLAGS_EXE), nullptr};
      char* envp[] = {const_cast<char*>(drive.c_str()), const_cast<char*>("TERM=xterm"),
                      const_cast<char*>("MORVANE_NO_DELAY=1"), nullptr};
      execve(argv[0], argv, envp);
      _exit(127);
    }
  }
  ~TerminalRun() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  bool Ok() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Reads what the program draws until `text` shows (false when it never does).
  bool WaitFor(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || !Drain()) return false;
    }
    return true;
  }
  // Takes what the program drew within 100 ms; false once the terminal is gone.
  bool Drain() {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  void Type(const std::string& keys) const { (void)!write(master_, keys.data(), keys.size()); }
  // The exit code, or 128 + the signal that killed it; -1 when it did not end in time.
  int Wait() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > end) return -1;
      Drain();
    }
    reaped_ = true;
    // What it drew last may still wait in the terminal.
    for (std::size_t before = std::string::npos; before != output_.size();) {
      before = output_.size();
      if (!Drain()) break;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  bool Restored() const {
    termios mode{};
    tcgetattr(slave_, &mode);
    return mode.c_lflag == original_.c_lflag && mode.c_iflag == original_.c_iflag &&
           mode.c_cc[VMIN] == original_.c_cc[VMIN] && mode.c_cc[VTIME] == original_.c_cc[VTIME];
  }
  const std::string& Output() const { return output_; }

 private:
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  termios original_{};
  std::string output_;
};

TEST(MassUpdateSignals, OnATerminalTheSignalRestoresTheTerminalAndEndsWith128PlusIt) {
  struct Case {
    const char* what;
    int sig;
    bool typed;  // Ctrl+C typed on the terminal rather than a signal sent
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, false},
      {"Ctrl+C", SIGINT, true},
      {"SIGHUP", SIGHUP, false},
      {"SIGQUIT", SIGQUIT, false},
  };
  testsupport::ForEachNamedCase(cases, [](const Case& c) {
    testsupport::ScratchDir dir;
    WriteBoard(dir.Path(), 4);
    TerminalRun run(dir.Path());
    ASSERT_TRUE(run.Ok());
    ASSERT_TRUE(run.WaitFor("Selection")) << run.Output();
    if (c.typed) {
      run.Type("\x03");
    } else {
      kill(run.Pid(), c.sig);
    }
    EXPECT_EQ(run.Wait(), 128 + c.sig);
    EXPECT_TRUE(run.Restored()) << "the shell gets its terminal mode back";
    EXPECT_NE(run.Output().rfind("\x1b[0m\x1b[?25h"), std::string::npos);
    const std::string users = testsupport::ReadFileBytes(dir.Path() / "DATA" / "USERS.DAT");
    EXPECT_EQ(users.substr(userbytes::kAccountSize, userbytes::kAccountSize), Account(1, false));
  });
}

}  // namespace
}  // namespace morvane::flagutil
