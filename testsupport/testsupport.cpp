/*
 * Gives tests scratch directories, tree snapshots, odd files and a way to run a built program. A
 * run prepares environment and arguments, forks, rewires the child's streams, then feeds input and
 * collects output in one poll loop until both output pipes close or time runs out; only then is
 * the child reaped and its status decoded. The signal test repeats such runs in fresh directories,
 * letting the byte count in /proc choose when the signal goes out. A child that cannot start its
 * program reports that through its exit code.
 */
#include "testsupport/testsupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace morvane::testsupport {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() : ScratchDir(fs::temp_directory_path()) {}

ScratchDir::ScratchDir(const fs::path& parent) {
  std::string tmpl = (parent / "morvane-test-XXXXXX").string();
  // mkdtemp overwrites the X's in tmpl itself, so tmpl holds the real name afterwards; canonical
  // then resolves any links in the parent.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = fs::canonical(tmpl);
}

ScratchDir::~ScratchDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

fs::path OtherFileSystem() {
  const fs::path shm = "/dev/shm";
  struct stat temp {};
  struct stat other {};
  // Differing device numbers are what make a rename between the two folders impossible.
  if (::stat(fs::temp_directory_path().c_str(), &temp) != 0 || ::stat(shm.c_str(), &other) != 0 ||
      !S_ISDIR(other.st_mode) || other.st_dev == temp.st_dev || ::access(shm.c_str(), W_OK) != 0) {
    return {};
  }
  return shm;
}

std::string ReadFileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

bool IsBoardLockFile(const fs::path& path) {
  std::string name = path.filename().string();
  // toupper is undefined for negative values, which a plain char above 127 may be, hence the cast
  // first.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name == "MVLOCK.DAT";
}

std::vector<std::pair<std::string, std::string>> SnapshotTree(const fs::path& root) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(entry.path(), root).generic_string();
    if (IsBoardLockFile(entry.path())) continue;
    if (entry.is_directory()) {
      entries.emplace_back(rel + "/", "");
    } else {
      entries.emplace_back(rel, ReadFileBytes(entry.path()));
    }
  }
  // Directory iteration has no set order; sorting lets two snapshots be compared with ==.
  std::sort(entries.begin(), entries.end());
  return entries;
}

const char* OddFileName(OddFile kind) {
  switch (kind) {
    case OddFile::kFifo:
      return "a FIFO";
    case OddFile::kLinkToFifo:
      return "a link to a FIFO";
    case OddFile::kLinkToDevice:
      break;
  }
  return "a link to /dev/zero";
}

void MakeOddFile(const fs::path& file, OddFile kind) {
  // Neither mkfifo nor create_symlink replaces an existing name. An absent file is no error here,
  // and a link is removed itself, not its target.
  fs::remove(file);
  switch (kind) {
    case OddFile::kFifo:
      if (mkfifo(file.c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
      return;
    case OddFile::kLinkToFifo: {
      const fs::path fifo = file.parent_path() / ("fifo-for-" + file.filename().string());
      fs::remove(fifo);
      if (mkfifo(fifo.c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
      fs::create_symlink(fifo, file);
      return;
    }
    case OddFile::kLinkToDevice:
      fs::create_symlink("/dev/zero", file);
      return;
  }
}

namespace {

// The bytes a process has written so far, to files and pipes alike (its write count in
// /proc); 0 when that cannot be read.
std::uint64_t WrittenBytes(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  std::uint64_t value = 0;
  // Each line of the file is a name with its colon, then a number, so the pairs can be read with
  // >>.
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return 0;
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

std::string FirstLine(const std::string& text) {
  const std::size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end + 1);
}

void DefaultEndingSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  // An ignored signal stays ignored across execve and a blocked one stays blocked, so both the
  // action and the mask are reset.
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    signal(sig, SIG_DFL);
    sigaddset(&ending, sig);
  }
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);
}

ProgramRun RunBuiltProgram(const fs::path& exe, const RunOptions& options) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "MORVANE_", 8) != 0) envStrings.emplace_back(*e);
  }
  bool delaySet = false;
  for (const auto& [key, value] : options.env) {
    if (key == "MORVANE_NO_DELAY") delaySet = true;
    // A variable given replaces the test's own of the same name (HOME, PATH).
    const std::string prefix = key + "=";
    // The prefix includes the equals sign, so giving HOME drops "HOME=/x" but keeps "HOMEDIR=/y".
    std::erase_if(envStrings, [&prefix](const std::string& e) { return e.starts_with(prefix); });
    envStrings.push_back(key + "=" + value);
  }
  if (!delaySet) envStrings.emplace_back("MORVANE_NO_DELAY=1");

  std::vector<std::string> argStrings{exe.string()};
  argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
  // Pointers are taken only once both string vectors are complete, since growing one could move
  // its strings. execve needs the closing null in each array.
  std::vector<char*> argv, envp;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!options.outputFile.empty()) {
      const int file = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      // _exit skips the exit handlers and stream buffers copied from the test process. 125 means
      // the output file did not open, 126 the directory change failed, 127 the exec failed.
      if (file < 0) _exit(125);
      dup2(file, 1);
      close(file);
    }
    // The copies on 0, 1 and 2 remain. Were in[1] left open here, the program would hold its own
    // input's write end and never see end of input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    DefaultEndingSignals();
    signal(SIGPIPE, SIG_DFL);  // the test's own choice, no program's
    for (int sig : options.ignoredSignals) signal(sig, SIG_IGN);
    if (options.fileSizeLimit != 0) {
      const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // With the parent's copies of the write ends closed, reads reach end of file once the child's
  // side has closed them.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A blocking write of long input could wait on a child that is itself waiting for its full
  // output pipe to be drained.
  SetNonBlocking(in[1]);
  SetNonBlocking(out[0]);
  SetNonBlocking(err[0]);
  // A write to a child that has closed its input then fails with EPIPE instead of killing the test
  // binary. The setting is process-wide and stays after the run.
  signal(SIGPIPE, SIG_IGN);

  ProgramRun run;
  std::size_t written = 0;
  int inFd = in[1];
  if (options.input.empty()) {
    close(inFd);
    inFd = -1;
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[3];
    nfds_t n = 0;
    if (outOpen) fds[n++] = {out[0], POLLIN, 0};
    if (errOpen) fds[n++] = {err[0], POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    const bool signalDue = options.signal != 0 && !run.signalSent;
    // While a signal is due the wait is 1 ms, so the byte count is checked often; otherwise 100
    // ms, enough to notice the deadline.
    const int ready = poll(fds, n, signalDue ? 1 : 100);
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    // The child is not reaped until after the loop, so its pid cannot have passed to another
    // process. With signalAfterBytes 0 the first pass already qualifies.
    if (signalDue && WrittenBytes(pid) >= options.signalAfterBytes) {
      if (options.signalDelayMicros > 0) usleep(static_cast<useconds_t>(options.signalDelayMicros));
      kill(pid, options.signal);
      run.signalSent = true;
    }
    if (ready <= 0) continue;
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        const ssize_t w =
            write(inFd, options.input.data() + written, options.input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // On any error but a full pipe the remaining input is counted as written, so the next test
        // closes the descriptor and polling it stops.
        if (w < 0 && errno != EAGAIN) written = options.input.size();
        if (written == options.input.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buf[65536];
      const ssize_t r = read(fds[i].fd, buf, sizeof buf);
      std::string& sink = fds[i].fd == out[0] ? run.out : run.err;
      if (r > 0) {
        sink.append(buf, static_cast<std::size_t>(r));
      } else if (r == 0 || errno != EAGAIN) {
        (fds[i].fd == out[0] ? outOpen : errOpen) = false;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by SIGTERM (15) gives 143, one killed at the deadline 137.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Done after the loop, when a line that arrived in several reads is whole.
  run.boardLine = TakeBoardLine(run.err);
  return run;
}

std::string TakeBoardLine(std::string& err) {
  static const std::string kMark = ": changing the board in ";
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::size_t mark = err.find(kMark, start);
    // find may hit a later line; only a mark before end belongs to this one. Just the first
    // matching line is removed, its newline included.
    if (mark != std::string::npos && mark < end) {
      std::string line = err.substr(start, end - start);
      err.erase(start, end - start);
      return line;
    }
    start = end;
  }
  return {};
}

void RunAtRandomSignalMoments(const fs::path& exe, std::size_t writtenBytes,
                              const SignalRunSetUp& setUp, const SignalRunCheck& check) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // writtenBytes must be at least 4: a distribution's upper bound may not be below its lower, and
  // the early one below ends at writtenBytes / 4. For 1000 bytes the ranges are 1 to 900 and 1 to
  // 250.
  std::uniform_int_distribution<std::size_t> progress(1, writtenBytes * 9 / 10);
  std::uniform_int_distribution<int> delay(0, 3000);
  int stoppedMidway = 0;
  const auto runAt = [&](int sig, bool toFile, std::size_t afterBytes, int delayMicros) {
    SCOPED_TRACE("signal " + std::to_string(sig) + (toFile ? " to a file" : " to a pipe"));
    ScratchDir dir;
    RunOptions options = setUp(dir.Path());
    options.timeoutSeconds = 120;
    if (toFile) options.outputFile = dir / "transcript.txt";
    options.signal = sig;
    options.signalAfterBytes = afterBytes;
    options.signalDelayMicros = delayMicros;
    const ProgramRun run = RunBuiltProgram(exe, options);
    const std::string transcript = toFile ? ReadFileBytes(dir / "transcript.txt") : run.out;
    bool midway = false;
    // The struct holds references to run, transcript and dir, valid only during this call; the
    // directory goes when the lambda returns.
    check(SignalMomentRun{run, sig, toFile, transcript, dir.Path()}, midway);
    if (midway) ++stoppedMidway;
  };
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    for (const bool toFile : {false, true}) {
      // Four signals, two kinds of output and three moments make 24 runs.
      for (int moment = 0; moment < 3; ++moment)
        runAt(sig, toFile, progress(random), delay(random));
    }
  }
  // Most moments fall inside the program's work; on a loaded machine it may outrun
  // them all, so early moments without a delay follow until one lands inside it.
  std::uniform_int_distribution<std::size_t> early(1, writtenBytes / 4);
  // Even extras write to a pipe, odd ones to a file, and the first midway stop ends the loop.
  for (int extra = 0; stoppedMidway == 0 && extra < 40; ++extra) {
    runAt(SIGTERM, extra % 2 == 1, early(random), 0);
  }
  EXPECT_GT(stoppedMidway, 0);
}

}  // namespace morvane::testsupport
