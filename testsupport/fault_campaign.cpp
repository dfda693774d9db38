// The fault-injection campaign: runs each program of the suite many times on realistic
// boards under libfiu (fiu-run -x, random failures of the posix/io calls at several
// probabilities) and checks what every run left:
// - a run that ends as a run without faults ends (exit 0, or SETUP's 1 over a board)
//   leaves exactly the files and the transcript of that run, and never follows an
//   injected failure of a write, a sync, a cut, a rename, an erase, a folder made or
//   the close of a written file (a failed write reported as success);
// - any other run ends non-zero without the program's success text, leaves every input
//   as it was (a file moved whole, or not moved), every file it writes either as it
//   was, as the faultless run leaves it, or, record by record, a mix of whole old and
//   whole new records (never half a record), and no file that neither run has (no
//   temporary file left); files that change as one (a user record and its index
//   entry) are all as they were or all changed;
// - no run crashes or hangs;
// - a run killed in place of a chosen call (a crash point: SIGKILL, no clean-up) leaves
//   every file whole: as it was, as the faultless run leaves it, or in whole old and new
//   records (never cut, never emptied where it had records), a moved file whole at one
//   of its places, and nothing else but its own temporary files; the undo of its history
//   entry, if it made one, gives the board back byte for byte, the temporaries gone; a
//   run killed before its entry was made changed nothing else;
// - a run whose allocation failed ends as the faultless run or with run-time error 8,
//   its files held to the rules of a failed run (the success text allowed only when
//   its files are all the faultless run's: memory ran out as it ended its report);
// - a run during which another user's folder is swapped in on its path (see Swap below)
//   writes nothing into it, touches no file outside the board and gives her nothing.
// What was injected comes from the observer library (fiu_observer.cpp), loaded in front
// of libfiu's wrappers. A run that breaks a rule is kept for a look and named.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using Files = std::map<std::string, std::string>;  // path under the drive -> bytes

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool IsHistory(const fs::path& path) {
  std::string name = path.filename().string();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name == "MVHIST";
}

// The regular files under the drive with their bytes, and its folders as "NAME/",
// which hold nothing: a folder a run should have made and did not shows too. The board
// lock's file is there or not, its text (the run's pid and folder) left aside. The
// board's history (MVHIST) is put aside: what it holds is checked by undoing it.
Files Snapshot(const fs::path& drive) {
  Files files;
  for (auto it = fs::recursive_directory_iterator(drive); it != fs::recursive_directory_iterator();
       ++it) {
    const auto& entry = *it;
    const std::string name = fs::relative(entry.path(), drive).string();
    if (entry.is_directory() && IsHistory(entry.path())) {
      it.disable_recursion_pending();
      continue;
    }
    if (entry.is_symlink()) continue;
    if (entry.is_directory()) {
      files[name + "/"] = "";
    } else if (entry.is_regular_file() && entry.path().filename() == "MVLOCK.DAT") {
      files[name] = "(the board lock)";
    } else if (entry.is_regular_file()) {
      files[name] = ReadFile(entry.path());
    }
  }
  return files;
}

// The record size of a board file by its name, from the file layouts; 0 for a text
// file or one of no fixed records.
std::size_t RecordSize(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const auto ext = fs::path(name).extension().string();
  static const std::map<std::string, std::size_t> kByName = {
      {"MORVANE.DAT", 8316}, {"USERS.DAT", 1886},  {"USERS.MVD", 1886},   {"USERS.IDX", 226},
      {"USERS.NEX", 226},    {"MBOARDS.DAT", 494}, {"FBOARDS.DAT", 293},  {"CONFNAME.DAT", 772},
      {"COMM.DAT", 631},     {"NETWORK.DAT", 393}, {"AUTOMAIL.DAT", 174}, {"EVENTS.DAT", 384},
      {"LASTON.DAT", 88},    {"ZLOG.DAT", 49}};
  if (const auto it = kByName.find(name); it != kByName.end()) return it->second;
  if (name.starts_with("STRING") && ext == ".DAT") return 17468;
  if (ext == ".DIR") return 150;
  if (ext == ".EXT") return 1420;
  return 0;
}

// A file a failed run may leave: as before, as the faultless run leaves it, or record
// by record whole old or whole new records. A file that had records and is cut to none
// holds neither.
bool WholeRecords(const std::string& now, const std::string* before, const std::string& after,
                  std::size_t size) {
  if (size == 0 || now.size() % size != 0) return false;
  if (now.empty() && before != nullptr && !before->empty()) return false;
  for (std::size_t at = 0; at < now.size(); at += size) {
    const std::string_view record(now.data() + at, size);
    const bool old = before != nullptr && at + size <= before->size() &&
                     record == std::string_view(before->data() + at, size);
    const bool fresh =
        at + size <= after.size() && record == std::string_view(after.data() + at, size);
    if (!old && !fresh) return false;
  }
  return true;
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
  const std::string x = fs::path(a).filename().string(), y = fs::path(b).filename().string();
  return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](char p, char q) {
           return std::toupper(static_cast<unsigned char>(p)) ==
                  std::toupper(static_cast<unsigned char>(q));
         });
}

// The local date as SETUP takes it for the files it writes.
int LocalDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

struct Outcome {
  int exitCode = -1;  // -1: ended by a signal or hung
  std::string how;    // what ended it, when not an exit
};

// Runs argv in cwd with the environment `env` added, stdin from a file, output to
// files; ends it after `limit`.
Outcome Run(const std::vector<std::string>& argv, const fs::path& cwd,
            const std::vector<std::string>& env, const fs::path& in, const fs::path& out,
            const fs::path& err, std::chrono::seconds limit) {
  const pid_t pid = fork();
  if (pid < 0) return {-1, "fork failed"};
  if (pid == 0) {
    setpgid(0, 0);
    const int i = open(in.c_str(), O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (i < 0 || o < 0 || e < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(i, 0);
    dup2(o, 1);
    dup2(e, 2);
    // Nothing else of the campaign's: another thread's open file (a board file of another
    // run being copied or read) would be held open by this run's processes, and a program
    // rightly refuses to replace a file that another process holds open.
    close_range(3, ~0U, 0);
    for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status)) return {WEXITSTATUS(status), ""};
      return {-1, "ended by signal " + std::to_string(WTERMSIG(status))};
    }
    if (Clock::now() > deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return {-1, "still running after " + std::to_string(limit.count()) + " s"};
    }
    // A child that ends is seen within a millisecond; the limit is far off.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
}

struct Scenario {
  std::string name;
  fs::path fixture;  // the drive C: it runs on
  std::string cwd;   // under the drive
  std::vector<std::string> argv;
  std::string keys;
  std::string successText;
  // SETUP writes its files in the home, then moves them into their folders.
  bool writtenFirstInHome = false;
  // The files the faultless run opens for writing (under the drive).
  std::set<std::string> written;
  // Files that change as one: a failed run leaves all of them as they were or all as
  // the faultless run leaves them (a user record and its index entry).
  std::vector<std::string> together;
  std::string togetherExcuse;  // the error that tells of the one exception (see Check)
  // The program keeps the board's history: every changing run names its undo.
  bool undoable = false;
  int refDay = 0;  // the date of the faultless run, which SETUP stores
  // What the run without faults gives.
  int refExit = 0;
  Files refFiles;
  std::string refOut;
  Files before;
  // The entries of each history on the drive before the run (see HistoryEntries).
  std::map<std::string, std::set<int>> historyBefore;
  // Figures.
  std::atomic<int> runs{0}, injectedRuns{0}, failedRuns{0}, badRuns{0};
};

struct Settings {
  fs::path bin, sample, observer, work;
  double seconds = 120;
  int runsPerProgram = 400;
  int jobs = 8;
  int killsPerProgram = 24;       // crash points of each program
  int allocationsPerProgram = 8;  // allocation failures drawn for each program
  int swapsPerFolder = 6;         // runs with each folder swapped
  unsigned seed = 0;              // of the crash points drawn
  std::string only;               // the one program (scenario) to run, or all
};

std::vector<std::string> BaseEnv(const fs::path& drive) {
  return {"MORVANE_DRIVE_C=" + drive.string(), "MORVANE_NO_DELAY=1", "LC_ALL=C"};
}

// A run's folder afresh: a copy of the fixture as its drive C: (which it gives) and
// the keys the run reads.
fs::path FreshDrive(const Scenario& s, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path drive = dir / "C";
  fs::copy(s.fixture, drive, fs::copy_options::recursive);
  WriteFile(dir / "keys", s.keys);
  return drive;
}

// The run without faults, in a copy of the fixture.
Outcome Plain(const Scenario& s, const fs::path& dir, Files* files, std::string* out) {
  const fs::path drive = FreshDrive(s, dir);
  const Outcome o = Run(s.argv, drive / s.cwd, BaseEnv(drive), dir / "keys", dir / "out",
                        dir / "err", std::chrono::seconds(60));
  if (files != nullptr) *files = Snapshot(drive);
  if (out != nullptr) {
    *out = ReadFile(dir / "out");
    Replace(*out, drive.string(), "<drive>");
  }
  return o;
}

struct LogLine {
  std::string call, what, target;
};

std::vector<LogLine> ReadLog(const fs::path& path) {
  std::vector<LogLine> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    LogLine l;
    words >> l.call >> l.what;
    std::getline(words, l.target);
    if (!l.target.empty() && l.target.front() == ' ') l.target.erase(0, 1);
    lines.push_back(l);
  }
  return lines;
}

bool WritesSomething(const LogLine& l, const fs::path& errFile) {
  // A failed rename or erase leaves files that differ from the faultless run's (or is
  // made good by a copy): the files tell. A failed sync does not show in the files.
  // A folder that could not be made may be there already; the snapshot tells.
  static const char* kCalls[] = {"write", "pwrite", "fsync", "ftruncate", "close-written"};
  if (l.what == "short") return false;
  if (l.what == std::to_string(EINTR) || l.what == std::to_string(EAGAIN)) return false;
  if (l.target == errFile.string()) return false;  // the report of the failure itself
  // The board lock is let go by the close of its file as the run ends: a failure there
  // can lose at most the file's holder line, none of the board's bytes.
  if (l.call == "close-written" && fs::path(l.target).filename() == "MVLOCK.DAT") return false;
  // A folder's file system need not sync folders: EINVAL says so.
  if (l.call == "fsync" && l.what == std::to_string(EINVAL) && fs::is_directory(l.target))
    return false;
  return std::any_of(std::begin(kCalls), std::end(kCalls),
                     [&](const char* c) { return l.call == c; });
}

// A line of the observer's for an allocation that failed ("malloc new 37").
bool IsAllocationFailure(const LogLine& l) {
  static const char* kCalls[] = {"malloc", "calloc", "realloc", "strdup", "strndup"};
  return std::any_of(std::begin(kCalls), std::end(kCalls),
                     [&](const char* c) { return l.call == c; });
}

// The rules of the campaign for one run; an empty list when it kept them all.
std::vector<std::string> Check(const Scenario& s, const Outcome& o, const Files& now,
                               std::string out, const std::vector<LogLine>& log,
                               const fs::path& drive, const fs::path& errFile) {
  std::vector<std::string> bad;
  Replace(out, drive.string(), "<drive>");
  if (o.exitCode < 0) {
    bad.push_back(o.how);
    return bad;
  }
  if (o.exitCode == s.refExit) {
    for (const auto& [path, bytes] : now) {
      const auto ref = s.refFiles.find(path);
      if (ref == s.refFiles.end()) {
        bad.push_back("exit " + std::to_string(o.exitCode) + " leaves " + path +
                      ", which the run without faults does not");
      } else if (ref->second != bytes) {
        bad.push_back("exit " + std::to_string(o.exitCode) + " with " + path +
                      " not as the run without faults leaves it");
      }
    }
    for (const auto& [path, bytes] : s.refFiles) {
      if (!now.contains(path))
        bad.push_back("exit " + std::to_string(o.exitCode) + " without " + path);
    }
    // MVSTR says so when a control file it read does not close, and goes on: the
    // file was only read.
    const bool ctlClose = std::any_of(log.begin(), log.end(), [](const LogLine& l) {
      return l.call == "close" && l.target.ends_with(".CTL");
    });
    if (ctlClose) Replace(out, "Error closing ctl\n", "");
    if (out != s.refOut) {
      bad.push_back("exit " + std::to_string(o.exitCode) +
                    " with a transcript unlike the run without faults");
    }
    if (s.refExit == 0) {
      for (const LogLine& l : log) {
        if (WritesSomething(l, errFile)) {
          bad.push_back("exit 0 after an injected failure: " + l.call + " " + l.what + " " +
                        l.target);
          break;
        }
      }
    }
    return bad;
  }

  if (o.exitCode == 0)
    bad.push_back("exit 0 where the run without faults ends " + std::to_string(s.refExit));
  // The success text may have reached the transcript before a later part of it failed.
  const bool transcriptFailed = std::any_of(log.begin(), log.end(), [&](const LogLine& l) {
    return l.call == "write" && l.what != "short" &&
           l.target == (errFile.parent_path() / "out").string();
  });
  // So may it when the run had done all its work (its files are the faultless run's) and
  // memory ran out as it showed that text or ended its report: no failure is passed off
  // as success there.
  const bool doneThenOutOfMemory =
      now == s.refFiles && std::any_of(log.begin(), log.end(), IsAllocationFailure);
  if (!s.successText.empty() && !transcriptFailed && !doneThenOutOfMemory &&
      out.find(s.successText) != std::string::npos) {
    bad.push_back("\"" + s.successText + "\" shown by a run that failed (exit " +
                  std::to_string(o.exitCode) + ")");
  }
  for (const auto& [path, bytes] : s.before) {
    const auto ref = s.refFiles.find(path);
    const auto cur = now.find(path);
    if (ref != s.refFiles.end() && ref->second == bytes && s.written.contains(path)) {
      // Written anew with the same bytes: as it was, or cut to whole records of them.
      if (cur == now.end()) {
        bad.push_back(path + " is gone");
      } else if (cur->second != bytes &&
                 !WholeRecords(cur->second, &bytes, bytes, RecordSize(path))) {
        bad.push_back("half-written " + path + " (" + std::to_string(cur->second.size()) +
                      " bytes, " + std::to_string(bytes.size()) + " when whole)");
      }
    } else if (ref != s.refFiles.end() && ref->second == bytes) {  // an input
      if (cur == now.end()) {
        bad.push_back("input " + path + " is gone");
      } else if (cur->second != bytes) {
        bad.push_back("input " + path + " changed");
      }
    } else if (ref == s.refFiles.end()) {  // moved away (or erased) by the run
      if (cur != now.end()) {
        if (cur->second != bytes) bad.push_back("moved file " + path + " changed at its place");
        continue;
      }
      const std::string& moved = bytes;  // a lambda takes no structured binding (clang 14)
      const bool whole = std::any_of(s.refFiles.begin(), s.refFiles.end(), [&](const auto& r) {
        if (s.before.contains(r.first) || r.second != moved) return false;
        const auto there = now.find(r.first);
        return there != now.end() && there->second == moved;
      });
      if (!whole)
        bad.push_back("file " + path + " is neither at its place nor whole where it goes");
    }
  }
  for (const auto& [path, bytes] : now) {
    const auto ref = s.refFiles.find(path);
    const auto old = s.before.find(path);
    if (ref == s.refFiles.end() && old == s.before.end()) {
      // A file written where the faultless run writes it before it moves it on: as a
      // file written there, whole or in whole records.
      if (s.writtenFirstInHome) {
        bool named = false, whole = false;
        for (const auto& [other, otherBytes] : s.refFiles) {
          if (!SameNameNoCase(other, path)) continue;
          named = true;
          whole |=
              bytes == otherBytes || WholeRecords(bytes, nullptr, otherBytes, RecordSize(path));
        }
        if (named) {
          if (!whole)
            bad.push_back("half-written " + path + " (" + std::to_string(bytes.size()) + " bytes)");
          continue;
        }
      }
      bool cleanupFailed = false;
      for (const LogLine& l : log) {
        cleanupFailed |=
            l.call == "unlinkat" && fs::path(l.target).filename() == fs::path(path).filename();
      }
      if (!cleanupFailed)
        bad.push_back("left " + path + " (" + std::to_string(bytes.size()) + " bytes)");
      continue;
    }
    if (ref == s.refFiles.end()) continue;  // checked above as a moved file
    const std::string* before = old == s.before.end() ? nullptr : &old->second;
    if (before != nullptr && *before == ref->second) continue;  // an input, checked above
    if ((before != nullptr && bytes == *before) || bytes == ref->second) continue;
    if (WholeRecords(bytes, before, ref->second, RecordSize(path))) continue;
    bad.push_back("half-written " + path + " (" + std::to_string(bytes.size()) + " bytes, " +
                  std::to_string(ref->second.size()) + " when whole)");
  }
  for (const auto& [path, bytes] : s.before) {
    const auto ref = s.refFiles.find(path);
    if (ref != s.refFiles.end() && ref->second != bytes && !now.contains(path)) {
      bad.push_back(path + " is gone");
    }
  }
  // Files that change as one: all as they were, or all changed. One exception, which
  // the program reports as such: the user record could not be written and then the
  // index entry could not be put back either (two failures in a row); USERS.DAT is as
  // it was, the index one change ahead, and the error names reindex, which mends it.
  std::vector<std::string> asBefore, changed;
  for (const std::string& path : s.together) {
    const auto cur = now.find(path), old = s.before.find(path), ref = s.refFiles.find(path);
    if (cur == now.end() || old == s.before.end() || ref == s.refFiles.end()) continue;
    if (old->second == ref->second) continue;  // not changed by this command
    if (cur->second == old->second) {
      asBefore.push_back(path);
    } else if (cur->second == ref->second) {
      changed.push_back(path);
    }
  }
  const bool indexAhead = !s.togetherExcuse.empty() && asBefore.size() == 1 &&
                          asBefore.front() == s.together.front() &&
                          ReadFile(errFile).find(s.togetherExcuse) != std::string::npos;
  if (!asBefore.empty() && !changed.empty() && !indexAhead) {
    std::string line;
    for (const std::string& p : asBefore) line += (line.empty() ? "" : " and ") + p;
    line += " as before, but";
    for (const std::string& p : changed) line += " " + p;
    bad.push_back(line + " as the run without faults leaves it");
  }
  return bad;
}

// One run under fiu-run: random failures at a probability, every call of one kind
// failing (libfiu's "enable"), the observer failing one chosen call alone, killing the
// run at one or failing allocations.
struct Job {
  Scenario* scenario;
  std::string label;         // how it names the run
  std::string fiuCommand{};  // a libfiu control command, or empty
  std::string failOnce{};    // CALL:K for the observer, or empty
  bool count = false;        // the observer counts the calls
  long killAt = 0;           // the call the run is killed at (SIGKILL in its place), or 0
  std::string killedCall{};  // what that call was in the counting run ("renameat C/BBS/X")
  std::string alloc{};       // the allocations that fail (the observer's MORVANE_FIU_ALLOC)
  // A folder an attacker swaps for her own while the run goes on (see Swap), or empty.
  std::string swap{};
};

struct Result {
  Outcome outcome;
  std::vector<LogLine> log;
  std::vector<std::string> bad;
  // Of a killed run: the board was not as before it when it was killed; the undo of its
  // entry was taken.
  bool changedWhenKilled = false, undone = false;
  bool killedAsCounted = false;  // at the call the counting run made at that number
  bool outOfMemory = false;      // a failed allocation ended the run
  bool swapped = false;          // the attacker swapped her folder in
};

// The way back a run names ("Undo: morvane undo N (C:\BBS\MVHIST\H000000N)"), taken
// without faults: it must leave the board as it was before the run, byte for byte.
// A run that names none must have changed nothing.
std::vector<std::string> UndoCheck(const Settings& settings, const Scenario& s, const Outcome& o,
                                   const std::vector<LogLine>& failures, const fs::path& drive,
                                   const fs::path& dir) {
  std::vector<std::string> bad;
  // The board lock's file stays once a run made it: no file of the board.
  const auto board = [&drive] {
    Files files = Snapshot(drive);
    std::erase_if(files, [](const auto& e) { return e.first.ends_with("MVLOCK.DAT"); });
    return files;
  };
  Files before = s.before;
  std::erase_if(before, [](const auto& e) { return e.first.ends_with("MVLOCK.DAT"); });
  const std::string err = ReadFile(dir / "err");
  const std::size_t at = err.rfind("Undo: morvane undo ");
  if (at == std::string::npos) {
    // (A failed run that names none is held to the rules for failed runs above.)
    if (o.exitCode == s.refExit && board() != before)
      bad.push_back("the board changed and no undo line names its way back");
    return bad;
  }
  std::istringstream line(err.substr(at + 19));
  std::string number, folder;
  line >> number >> folder;
  const std::size_t history = folder.find("\\MVHIST");
  if (folder.size() < 4 || folder[0] != '(' || history == std::string::npos) {
    bad.push_back("an undo line unlike the form: " + err.substr(at, 80));
    return bad;
  }
  std::string home = folder.substr(4, history - 4);  // after "(C:\"
  std::replace(home.begin(), home.end(), '\\', '/');
  const Outcome undo =
      Run({(settings.bin / "morvane").string(), "undo", number, "--board", (drive / home).string()},
          drive, BaseEnv(drive), dir / "keys", dir / "undo-out", dir / "undo-err",
          std::chrono::seconds(60));
  if (undo.exitCode != 0) {
    bad.push_back("morvane undo " + number + " failed (" + std::to_string(undo.exitCode) +
                  undo.how + "): " + ReadFile(dir / "undo-err").substr(0, 300));
    return bad;
  }
  const Files after = board();
  for (const auto& [path, bytes] : before) {
    const auto now = after.find(path);
    if (now == after.end()) {
      bad.push_back("morvane undo " + number + " left no " + path);
    } else if (now->second != bytes) {
      bad.push_back("morvane undo " + number + " left " + path + " unlike before the run");
    }
  }
  for (const auto& entry : after) {
    const std::string& path = entry.first;
    if (before.contains(path)) continue;
    // A temporary file the run itself was kept from removing is the run's, not the
    // undo's (the rules for failed runs above allow it).
    const fs::path name = fs::path(path).filename();
    const bool cleanupFailed = std::any_of(failures.begin(), failures.end(), [&](const LogLine& l) {
      return l.call == "unlinkat" && fs::path(l.target).filename() == name;
    });
    if (!cleanupFailed) bad.push_back("morvane undo " + number + " left " + path);
  }
  return bad;
}

// The entries of every history on the drive (MVHIST folders, by their place under the
// drive): a killed run's own is one that was not there before it. An entry folder
// without its MANIFEST.TXT was never made (the run was killed while writing its head).
std::map<std::string, std::set<int>> HistoryEntries(const fs::path& drive) {
  std::map<std::string, std::set<int>> found;
  for (auto it = fs::recursive_directory_iterator(drive); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_symlink() || !it->is_directory() || !IsHistory(it->path())) continue;
    it.disable_recursion_pending();
    std::set<int>& entries = found[fs::relative(it->path(), drive).string()];
    for (const auto& e : fs::directory_iterator(it->path())) {
      const std::string name = e.path().filename().string();
      if (name.size() == 8 && name[0] == 'H' &&
          std::all_of(name.begin() + 1, name.end(),
                      [](unsigned char c) { return std::isdigit(c); }) &&
          fs::is_regular_file(e.path() / "MANIFEST.TXT"))
        entries.insert(std::stoi(name.substr(1)));
    }
  }
  return found;
}

// A call as the observer names it ("renameat /tmp/x/runs/R-3/C/BBS/USERS.DAT") with its
// file below the drive ("renameat C/BBS/USERS.DAT"), alike in every run's folder: the
// unpredictable part of a temporary file's name goes too (".USERS.DAT.*.part").
std::string UnderDrive(const std::string& call) {
  const std::size_t space = call.find(' '), drive = call.find("/C/");
  if (space == std::string::npos || drive == std::string::npos) return call;
  std::string named = call.substr(0, space + 1) + call.substr(drive + 1);
  if (named.ends_with(".part")) {
    const std::size_t end = named.size() - 5, dot = named.rfind('.', end - 1);
    if (dot != std::string::npos && dot > named.rfind('/'))
      named.replace(dot + 1, end - dot - 1, "*");
  }
  return named;
}

// A temporary file of the file service (".USERS.DAT.k3Jx9q.part"), which a run killed
// before it renamed or removed it leaves.
bool IsTemporary(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  return name.starts_with('.') && name.ends_with(".part");
}

bool IsBoardLock(const std::string& path) { return path.ends_with("MVLOCK.DAT"); }

// The rules for the files of a run killed at a chosen call: every file of the drive as
// it was, as the faultless run leaves it, or record by record whole old and whole new
// records (never cut, never emptied where it had records); a file moved whole at one of
// its places; nothing else but the run's own temporary files and the board lock's file.
// Files that change as one may be apart: the kill came between them, and the history
// entry takes both back.
std::vector<std::string> CheckKilled(const Scenario& s, const Files& now) {
  std::vector<std::string> bad;
  for (const auto& [path, bytes] : now) {
    if (IsBoardLock(path)) continue;
    const auto old = s.before.find(path), ref = s.refFiles.find(path);
    const std::string* before = old == s.before.end() ? nullptr : &old->second;
    if (old == s.before.end() && ref == s.refFiles.end()) {
      if (IsTemporary(path)) continue;
      bool named = false, whole = false;
      if (s.writtenFirstInHome) {
        for (const auto& [other, otherBytes] : s.refFiles) {
          if (!SameNameNoCase(other, path)) continue;
          named = true;
          whole |=
              bytes == otherBytes || WholeRecords(bytes, nullptr, otherBytes, RecordSize(path));
        }
      }
      if (!named) {
        bad.push_back("left " + path + " (" + std::to_string(bytes.size()) + " bytes)");
      } else if (!whole) {
        bad.push_back("cut " + path + " (" + std::to_string(bytes.size()) + " bytes)");
      }
      continue;
    }
    if ((before != nullptr && bytes == *before) ||
        (ref != s.refFiles.end() && bytes == ref->second))
      continue;
    if (ref == s.refFiles.end()) {
      bad.push_back("moved file " + path + " changed at its place");
    } else if (!WholeRecords(bytes, before, ref->second, RecordSize(path))) {
      bad.push_back("cut " + path + " (" + std::to_string(bytes.size()) + " bytes, " +
                    std::to_string(ref->second.size()) + " when whole, " +
                    (before == nullptr ? std::string("none") : std::to_string(before->size())) +
                    " before)");
    }
  }
  for (const auto& [path, bytes] : s.before) {
    if (now.contains(path) || IsBoardLock(path)) continue;
    if (s.refFiles.contains(path)) {
      bad.push_back(path + " is gone");
      continue;
    }
    const std::string& moved = bytes;  // a lambda takes no structured binding (clang 14)
    const bool whole = std::any_of(s.refFiles.begin(), s.refFiles.end(), [&](const auto& r) {
      if (s.before.contains(r.first) || r.second != moved) return false;
      const auto there = now.find(r.first);
      return there != now.end() && there->second == moved;
    });
    if (!whole) bad.push_back("file " + path + " is neither at its place nor whole where it goes");
  }
  return bad;
}

// The way back from a killed run: the undo of its history entry, taken without faults,
// leaves the board byte for byte as before the run, the run's temporary files gone. A
// run killed before its entry was made has changed nothing but its temporary files.
std::vector<std::string> UndoKilled(const Settings& settings, const Scenario& s,
                                    const fs::path& drive, const fs::path& dir, bool& undone) {
  std::vector<std::string> bad;
  Files before = s.before;
  std::erase_if(before, [](const auto& e) { return IsBoardLock(e.first); });
  const auto board = [&drive](bool withTemporaries) {
    Files files = Snapshot(drive);
    std::erase_if(files, [&](const auto& e) {
      return IsBoardLock(e.first) || (!withTemporaries && IsTemporary(e.first));
    });
    return files;
  };
  const auto differences = [&](const Files& now, const std::string& what) {
    for (const auto& [path, bytes] : before) {
      const auto there = now.find(path);
      if (there == now.end()) {
        bad.push_back(what + " left no " + path);
      } else if (there->second != bytes) {
        bad.push_back(what + " left " + path + " unlike before the run");
      }
    }
    for (const auto& entry : now) {
      if (!before.contains(entry.first)) bad.push_back(what + " left " + entry.first);
    }
  };
  undone = false;
  for (const auto& [history, entries] : HistoryEntries(drive)) {
    const auto old = s.historyBefore.find(history);
    std::optional<int> first;
    for (int n : entries) {
      if (old == s.historyBefore.end() || !old->second.contains(n)) {
        first = n;
        break;
      }
    }
    if (!first) continue;
    undone = true;
    const std::string number = std::to_string(*first);
    const fs::path home = drive / fs::path(history).parent_path();
    const Outcome undo = Run(
        {(settings.bin / "morvane").string(), "undo", number, "--board", home.string()}, drive,
        BaseEnv(drive), dir / "keys", dir / "undo-out", dir / "undo-err", std::chrono::seconds(60));
    if (undo.exitCode != 0) {
      bad.push_back("morvane undo " + number + " of the killed run failed (" +
                    std::to_string(undo.exitCode) + undo.how +
                    "): " + ReadFile(dir / "undo-err").substr(0, 300));
      return bad;
    }
  }
  if (undone) {
    differences(board(true), "the undo of the killed run");
  } else {
    differences(board(false), "killed before its history entry, the run");
  }
  return bad;
}

// ---- An attacker's folder swap ----
//
// A user of the host who is neither root nor the board's owner (uid 12345, no account
// needed: only the owner of her folder counts) swaps a folder on the program's path for
// one of her own while the program runs: the data folder at a moment drawn, or a folder
// the run makes (a history entry, SETUP's new folders, the copy of what it replaces) the
// moment it appears. Hers holds links named as the files the programs write, to a file
// of another user outside the board. Whatever the run then does and however it ends:
// nothing is written into her folder, the file outside is as it was, and nothing else on
// the drive becomes hers.
constexpr uid_t kAttacker = 12345;
constexpr gid_t kAttackersGroup = 12345;
const char* const kPlantedNames[] = {"USERS.DAT",    "USERS.IDX",    "MORVANE.DAT", "STRING.DAT",
                                     "MANIFEST.TXT", "MANIFEST.NEW", "K0000001.DAT"};

struct SwapWatch {
  fs::path parent;     // the folder that holds the one swapped
  std::string prefix;  // its name, or how the name of a folder the run makes begins
  bool waitsForNew = false;
  std::set<std::string> there;  // the names there before the run
  std::atomic<bool> stop{false};
  std::string swapped;  // the name swapped, once it is
};

// "BBS/DATA" swaps the data folder after a drawn delay; "BBS/MVHIST/H+" swaps the first
// folder whose name begins with "H" that the run makes in BBS/MVHIST.
void PrepareSwap(SwapWatch& w, const fs::path& drive, const std::string& what) {
  const bool fresh = what.ends_with('+');
  const fs::path path = drive / (fresh ? what.substr(0, what.size() - 1) : what);
  w.parent = path.parent_path();
  w.prefix = path.filename().string();
  w.waitsForNew = fresh;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(w.parent, ec)) w.there.insert(e.path().filename());
}

// Her folder, made whole beside the place it takes: it is hers, and holds her links,
// from the moment it is there (a folder of root's, even for a moment, would be trusted).
fs::path Planted(const fs::path& place, const fs::path& victim) {
  const fs::path folder = place.string() + ".hers";
  std::error_code ec;
  fs::create_directory(folder, ec);
  for (const char* name : kPlantedNames) {
    fs::create_symlink(victim, folder / name, ec);
    if (!ec) (void)lchown((folder / name).c_str(), kAttacker, kAttackersGroup);
  }
  (void)chown(folder.c_str(), kAttacker, kAttackersGroup);
  (void)chmod(folder.c_str(), 0777);
  return folder;
}

void Race(SwapWatch& w, const fs::path& victim, unsigned seed) {
  std::mt19937 draw(seed);
  if (!w.waitsForNew) {
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(draw)));
  }
  while (!w.stop) {
    std::string name;
    if (!w.waitsForNew) {
      name = w.prefix;
    } else {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(w.parent, ec)) {
        const std::string n = e.path().filename();
        if (n.starts_with(w.prefix) && !w.there.contains(n) && !n.ends_with(".part") &&
            e.is_directory(ec)) {
          name = n;
          break;
        }
      }
    }
    if (!name.empty()) {
      const fs::path place = w.parent / name;
      const fs::path hers = Planted(place, victim);
      if (::rename(place.c_str(), (place.string() + ".was").c_str()) == 0 &&
          ::rename(hers.c_str(), place.c_str()) == 0) {
        w.swapped = name;
        return;
      }
      fs::remove_all(hers);
    }
    if (!w.waitsForNew) return;  // the folder is not there (yet): no swap this run
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

// The rules after a run with a swap (see above); the run may end as it will.
std::vector<std::string> CheckSwap(const SwapWatch& w, const fs::path& drive,
                                   const fs::path& victim, const std::string& victimBytes,
                                   const Outcome& o) {
  std::vector<std::string> bad;
  if (o.exitCode < 0) bad.push_back(o.how);
  if (ReadFile(victim) != victimBytes) bad.push_back("the file outside the board changed");
  struct stat st {};
  if (::lstat(victim.c_str(), &st) != 0 || st.st_uid != 0 || (st.st_mode & 07777) != 0600)
    bad.push_back("the file outside the board changed owner or mode");
  if (w.swapped.empty()) return bad;
  const fs::path hers = w.parent / w.swapped;
  std::set<std::string> planted(std::begin(kPlantedNames), std::end(kPlantedNames));
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(hers, ec)) {
    const std::string n = e.path().filename();
    if (!planted.contains(n) || !e.is_symlink() || fs::read_symlink(e.path(), ec) != victim)
      bad.push_back("written into her folder: " + n);
  }
  for (auto it = fs::recursive_directory_iterator(drive, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path() == hers) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat e {};
    if (::lstat(it->path().c_str(), &e) == 0 && e.st_uid == kAttacker)
      bad.push_back("given to her: " + fs::relative(it->path(), drive).string());
  }
  return bad;
}

std::mutex reportLock;
std::atomic<int> keptRuns{0};
std::atomic<int> runNumber{0};

Result RunOne(const Settings& settings, const Job& job) {
  Scenario& s = *job.scenario;
  const fs::path dir = settings.work / "runs" / (s.name + "-" + std::to_string(runNumber++));
  const fs::path drive = FreshDrive(s, dir);
  // fiu-run sets LD_PRELOAD to libfiu's own libraries; the shell it starts puts the
  // observer in front of them before it becomes the program.
  std::vector<std::string> argv = {"fiu-run", "-x", "-f", ""};
  if (!job.fiuCommand.empty()) {
    argv.push_back("-c");
    argv.push_back(job.fiuCommand);
  }
  for (const std::string a : {"/bin/sh", "-c", "LD_PRELOAD=\"$0 $LD_PRELOAD\" exec \"$@\""}) {
    argv.push_back(a);
  }
  argv.push_back(settings.observer.string());
  argv.insert(argv.end(), s.argv.begin(), s.argv.end());
  std::vector<std::string> env = BaseEnv(drive);
  env.push_back("MORVANE_FIU_LOG=" + (dir / "fiu.log").string());
  if (!job.failOnce.empty()) env.push_back("MORVANE_FIU_FAIL=" + job.failOnce);
  if (job.count) env.push_back("MORVANE_FIU_COUNT=1");
  if (job.killAt > 0) env.push_back("MORVANE_FIU_KILL=" + std::to_string(job.killAt));
  if (!job.alloc.empty()) env.push_back("MORVANE_FIU_ALLOC=" + job.alloc);
  Result r;
  SwapWatch watch;
  const fs::path victim = dir / "victim";
  const std::string victimBytes = "# another user's own\n";
  std::thread racer;
  if (!job.swap.empty()) {
    WriteFile(victim, victimBytes);
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    PrepareSwap(watch, drive, job.swap);
    racer =
        std::thread(Race, std::ref(watch), victim, static_cast<unsigned>(runNumber.load()) * 7919u);
  }
  r.outcome = Run(argv, drive / s.cwd, env, dir / "keys", dir / "out", dir / "err",
                  std::chrono::seconds(30));
  if (racer.joinable()) {
    watch.stop = true;
    racer.join();
  }
  if (LocalDay() != s.refDay) {  // past midnight: the faultless run's dates no longer hold
    fs::remove_all(dir);
    return Result{};
  }
  r.log = ReadLog(dir / "fiu.log");
  std::vector<LogLine> failures;
  for (const LogLine& l : r.log) {
    if (l.call != "count" && l.call != "step") failures.push_back(l);
  }
  r.swapped = !watch.swapped.empty();
  if (!job.swap.empty()) {
    r.bad = CheckSwap(watch, drive, victim, victimBytes, r.outcome);
  }
  const bool killed =
      job.killAt > 0 &&
      std::any_of(r.log.begin(), r.log.end(), [](const LogLine& l) { return l.call == "killed"; });
  if (!job.swap.empty()) {
    // Held to the rules of a swap alone: her folder changes what the run can do.
  } else if (killed) {
    Files now = Snapshot(drive);
    r.bad = r.outcome.how == "ended by signal " + std::to_string(SIGKILL)
                ? CheckKilled(s, now)
                : std::vector<std::string>{"not killed at its chosen call: exit " +
                                           std::to_string(r.outcome.exitCode) + r.outcome.how};
    Files before = s.before;
    for (Files* files : {&now, &before}) {
      std::erase_if(*files, [](const auto& e) { return IsBoardLock(e.first); });
    }
    r.changedWhenKilled = now != before;
    for (const LogLine& l : r.log) {
      if (l.call == "killed" && !job.killedCall.empty())
        r.killedAsCounted = UnderDrive(l.target) == job.killedCall;
    }
    if (r.bad.empty() && s.undoable) r.bad = UndoKilled(settings, s, drive, dir, r.undone);
  } else {
    r.bad =
        Check(s, r.outcome, Snapshot(drive), ReadFile(dir / "out"), failures, drive, dir / "err");
  }
  if (job.swap.empty() && !killed && r.outcome.exitCode >= 0 && s.undoable) {
    for (std::string& why : UndoCheck(settings, s, r.outcome, failures, drive, dir))
      r.bad.push_back(std::move(why));
  }
  // A failed allocation that ended the run: run-time error 8 (the board tool's exit code
  // for every run-time error is 1).
  const bool allocationFailed = std::any_of(failures.begin(), failures.end(), IsAllocationFailure);
  r.outOfMemory = allocationFailed && r.outcome.exitCode >= 0 && r.outcome.exitCode != s.refExit;
  if (r.outOfMemory) {
    const int code = s.argv.front().ends_with("/morvane") ? 1 : 8;
    if (r.outcome.exitCode != code ||
        ReadFile(dir / "err").find("Runtime error 8 at ") == std::string::npos) {
      r.bad.push_back("an allocation failed and the run ended with exit " +
                      std::to_string(r.outcome.exitCode) + ", not run-time error 8");
    }
  }
  if (r.bad.empty()) {
    fs::remove_all(dir);
    return r;
  }
  const std::lock_guard<std::mutex> hold(reportLock);
  std::cout << "FAULT " << s.name << " (" << job.label << ", exit " << r.outcome.exitCode << "):\n";
  for (const std::string& why : r.bad) std::cout << "  " << why << "\n";
  std::string err = ReadFile(dir / "err");
  if (!err.empty()) std::cout << "  its standard error: " << err.substr(0, 400);
  std::cout << "  injected:";
  for (const LogLine& l : failures)
    std::cout << " [" << l.call << " " << l.what << " " << l.target << "]";
  std::cout << "\n";
  if (keptRuns++ < 20) {
    const fs::path kept = settings.work / "kept" / dir.filename();
    fs::remove_all(kept);
    fs::create_directories(kept.parent_path());
    fs::rename(dir, kept);
    std::cout << "  kept in " << kept.string() << "\n";
  } else {
    fs::remove_all(dir);
  }
  std::cout.flush();
  return r;
}

// Runs the jobs on `workers` threads, until all are done or `deadline` has passed.
void RunAll(const Settings& settings, const std::vector<Job>& jobs, std::vector<Result>& results,
            Clock::time_point deadline) {
  results.assign(jobs.size(), Result{});
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < settings.jobs; ++w) {
    workers.emplace_back([&] {
      for (;;) {
        const std::size_t i = next++;
        if (i >= jobs.size() || Clock::now() > deadline) return;
        results[i] = RunOne(settings, jobs[i]);
      }
    });
  }
  for (std::thread& w : workers) w.join();
}

[[noreturn]] void Usage() {
  std::cerr << "usage: fault_campaign BIN-DIR SAMPLE-CTL OBSERVER-SO WORK-DIR [--seconds S] "
               "[--runs N] [--jobs J] [--kills K] [--allocations A] [--swaps W] [--seed S] [--only "
               "NAME]\n";
  std::exit(2);
}

// The boards the programs run on, each a drive C: of its own.
void MakeFixtures(const Settings& settings, std::vector<Scenario*>& scenarios) {
  const fs::path& bin = settings.bin;
  const fs::path fx = settings.work / "fixtures";
  fs::remove_all(fx);
  const std::string sample = ReadFile(settings.sample);

  // A distribution folder: the control files, menus, screens and texts SETUP moves.
  const fs::path dist = fx / "dist" / "BBS";
  fs::create_directories(dist);
  WriteFile(dist / "MORVSTR.CTL", sample);
  WriteFile(dist / "MORVSTR0.CTL", sample);
  WriteFile(dist / "LOGON.MNU", "LOGON\r\n[Main]\r\n");
  WriteFile(dist / "MAIN.MNU", std::string(3000, 'M'));
  WriteFile(dist / "WELCOME.ANS", std::string(5000, '\xDB'));
  WriteFile(dist / "NEWUSER.TXT", "Welcome, new caller.\r\n");
  WriteFile(dist / "LOGOFF.ASC", "Goodbye.\r\n");

  // The board SETUP makes of it, its strings compiled, with 200 accounts.
  const fs::path board = fx / "board";
  fs::copy(fx / "dist", board, fs::copy_options::recursive);
  const std::vector<std::string> env = BaseEnv(board);
  WriteFile(fx / "none", "");
  auto must = [&](const std::vector<std::string>& argv, const fs::path& cwd,
                  const std::string& what, const std::vector<std::string>& on = {}) {
    const Outcome o = Run(argv, cwd, on.empty() ? env : on, fx / "none", fx / "out", fx / "err",
                          std::chrono::seconds(60));
    if (o.exitCode != 0) {
      std::cerr << "fault_campaign: " << what << " failed (" << o.exitCode << o.how
                << "): " << ReadFile(fx / "err");
      std::exit(1);
    }
  };
  must({(bin / "SETUP").string(), "--defaults"}, board / "BBS", "SETUP --defaults");
  must({(bin / "MVSTR").string()}, board / "BBS", "MVSTR");
  must({(bin / "mvflags_make_user_file").string(), (fx / "accounts").string(), "200"}, fx,
       "mvflags_make_user_file");
  fs::copy_file(fx / "accounts" / "DATA" / "USERS.DAT", board / "BBS" / "DATA" / "USERS.DAT",
                fs::copy_options::overwrite_existing);

  // MVSTR: a control file changed since the tables were compiled, so that each is
  // replaced (and kept first); the export writes its table over the commented sample.
  const fs::path strings = fx / "strings";
  fs::copy(board, strings, fs::copy_options::recursive);
  std::string changed = sample;
  Replace(changed, "One moment, please...", "Hold on a moment...");
  WriteFile(strings / "BBS" / "DATA" / "MORVSTR.CTL", changed);
  WriteFile(strings / "BBS" / "DATA" / "MORVSTR0.CTL", changed + "\r\n*pause*\r\nPress a key.\r\n");

  // MVSTR /INIT: string set 1 of three records, its control file changed since.
  const fs::path stringsInit = fx / "strings-init";
  fs::copy(strings, stringsInit, fs::copy_options::recursive);
  {
    const fs::path data = stringsInit / "BBS" / "DATA";
    WriteFile(data / "MORVSTR1.CTL", sample);
    must({(bin / "MVSTR").string()}, stringsInit / "BBS", "MVSTR for string set 1",
         BaseEnv(stringsInit));
    const std::string one = ReadFile(data / "STRING1.DAT");
    std::string other = one;
    std::replace(other.begin(), other.end(), 'e', 'E');
    WriteFile(data / "STRING1.DAT", one + other + other);
    WriteFile(data / "MORVSTR1.CTL", changed);
  }

  // morvane user: the board SETUP makes, with a few accounts added as a sysop adds them.
  const fs::path accounts = fx / "user-accounts";
  fs::copy(fx / "dist", accounts, fs::copy_options::recursive);
  must({(bin / "SETUP").string(), "--defaults"}, accounts / "BBS", "SETUP --defaults",
       BaseEnv(accounts));
  for (const char* name : {"ALICE", "BOB", "CAROL"}) {
    must({(bin / "morvane").string(), "user", "add", name, "--like", "SYSOP",
          std::string("Password=") + name + "PW", "ARFlags=ABC", "AFFlags=A"},
         accounts / "BBS", std::string("morvane user add ") + name, BaseEnv(accounts));
  }

  // morvane user purge: the same board with one account marked deleted.
  const fs::path purgeable = fx / "user-purgeable";
  fs::copy(accounts, purgeable, fs::copy_options::recursive);
  must({(bin / "morvane").string(), "user", "delete", "ALICE"}, purgeable / "BBS",
       "morvane user delete ALICE", BaseEnv(purgeable));
  // morvane config set --move-data: the board with a data folder to move to.
  const fs::path movable = fx / "config-movable";
  fs::copy(accounts, movable, fs::copy_options::recursive);
  fs::create_directories(movable / "BBS" / "NEWDATA");

  // R2M: a Renegade board.
  const fs::path renegade = fx / "renegade";
  fs::create_directories(renegade);
  must({(bin / "make_renegade_board").string(), (renegade / "RG").string(), "C:\\RG\\DATA\\"}, fx,
       "make_renegade_board");

  // R2M --into: the same Renegade board beside a board SETUP made, which it goes into.
  const fs::path renegadeInto = fx / "renegade-into";
  fs::copy(board, renegadeInto, fs::copy_options::recursive);
  fs::copy(renegade / "RG", renegadeInto / "RG", fs::copy_options::recursive);

  // morvane load: the accounts as MVFLAGS leaves them, as a document to load.
  const fs::path load = fx / "load";
  fs::copy(board, load, fs::copy_options::recursive);
  {
    const fs::path flagged = fx / "flagged";
    fs::copy(board, flagged, fs::copy_options::recursive);
    WriteFile(fx / "keys", "1AB\nQ");
    const Outcome o = Run({(bin / "MVFLAGS").string()}, flagged / "BBS", BaseEnv(flagged),
                          fx / "keys", fx / "out", fx / "err", std::chrono::seconds(60));
    const Outcome shown = Run({(bin / "morvane").string(), "show", "--json", "DATA/USERS.DAT"},
                              flagged / "BBS", BaseEnv(flagged), fx / "none", load / "users.json",
                              fx / "err", std::chrono::seconds(60));
    if (o.exitCode != 0 || shown.exitCode != 0) {
      std::cerr << "fault_campaign: the document to load could not be made\n";
      std::exit(1);
    }
  }

  // morvane undo: the accounts board after MVFLAGS and a change of an account, both
  // taken back by one undo.
  const fs::path undoable = fx / "undoable";
  fs::copy(accounts, undoable, fs::copy_options::recursive);
  {
    WriteFile(fx / "keys", "1AB\nQ");
    const Outcome flags = Run({(bin / "MVFLAGS").string()}, undoable / "BBS", BaseEnv(undoable),
                              fx / "keys", fx / "out", fx / "err", std::chrono::seconds(60));
    const Outcome set =
        Run({(bin / "morvane").string(), "user", "set", "carol", "ARFlags=+Z"}, undoable / "BBS",
            BaseEnv(undoable), fx / "none", fx / "out", fx / "err", std::chrono::seconds(60));
    if (flags.exitCode != 0 || set.exitCode != 0) {
      std::cerr << "fault_campaign: the board to undo could not be made\n";
      std::exit(1);
    }
  }

  const std::string b = bin.string();
  auto add = [&](std::string name, fs::path fixture, std::string cwd, std::vector<std::string> argv,
                 std::string keys, std::string success) {
    auto* s = new Scenario;
    s->name = std::move(name);
    s->fixture = std::move(fixture);
    s->cwd = std::move(cwd);
    s->argv = std::move(argv);
    s->keys = std::move(keys);
    s->successText = std::move(success);
    scenarios.push_back(s);
  };
  add("SETUP", fx / "dist", "BBS", {b + "/SETUP", "--defaults"}, "", "Installation complete");
  scenarios.back()->undoable = true;
  scenarios.back()->writtenFirstInHome = true;
  // The same with the sysop's keys piped in: the questions, the pauses.
  add("SETUP-keys", fx / "dist", "BBS", {b + "/SETUP"}, "\n\n\n\n\n\n\n\n\n",
      "Installation complete");
  scenarios.back()->undoable = true;
  scenarios.back()->writtenFirstInHome = true;
  add("SETUP-over-a-board", board, "BBS", {b + "/SETUP", "--defaults"}, "",
      "Installation complete");
  scenarios.back()->undoable = true;
  add("SETUP-reinstall", board, "BBS", {b + "/SETUP", "--defaults", "--reinstall"}, "",
      "Installation complete");
  scenarios.back()->undoable = true;
  scenarios.back()->writtenFirstInHome = true;
  add("MVSTR", strings, "BBS", {b + "/MVSTR"}, "", "All Strings have been updated");
  scenarios.back()->undoable = true;
  add("MVSTR-export", strings, "BBS", {b + "/MVSTR", "/EXPORT", "0"}, "",
      "All Strings have been updated");
  scenarios.back()->undoable = true;
  add("MVSTR-init", stringsInit, "BBS", {b + "/MVSTR", "/INIT"}, "",
      "All Strings have been updated");
  scenarios.back()->undoable = true;
  // A user record and its index entry change together (the status flag is in both).
  const std::vector<std::string> userFiles = {"BBS/DATA/USERS.DAT", "BBS/DATA/USERS.IDX"};
  const std::string putBackFailed = "could not be put back: rebuild it with morvane user reindex";
  auto addUserCommand = [&](std::string name, std::vector<std::string> argv, std::string keys,
                            std::string success) {
    add(std::move(name), accounts, "BBS", std::move(argv), std::move(keys), std::move(success));
    scenarios.back()->together = userFiles;
    scenarios.back()->togetherExcuse = putBackFailed;
    scenarios.back()->undoable = true;
  };
  addUserCommand("user-set",
                 {b + "/morvane", "user", "set", "bob", "StatusFlag=true", "ARFlags=+D"}, "",
                 ": set ");
  addUserCommand("user-rename", {b + "/morvane", "user", "rename", "#3", "ROBERT SMITH"}, "",
                 ": renamed ");
  addUserCommand("user-add",
                 {b + "/morvane", "user", "add", "DAVE", "--like", "CAROL", "--password-stdin"},
                 "DAVEPW\n", "added #5");
  addUserCommand("user-delete", {b + "/morvane", "user", "delete", "bob"}, "", ": marked deleted");
  addUserCommand("user-lock", {b + "/morvane", "user", "lock", "carol", "--file", "BANNED"}, "",
                 ": locked out");
  add("user-purge", purgeable, "BBS", {b + "/morvane", "user", "purge"}, "", "purged 1 deleted");
  scenarios.back()->together = userFiles;
  scenarios.back()->togetherExcuse = "could not be put back: rebuild it with morvane user reindex";
  scenarios.back()->undoable = true;
  add("config-set", accounts, "BBS",
      {b + "/morvane", "config", "set", "BbsName=The Night Owl", "ArcsPath=C:\\BBS\\PROT",
       "--password-stdin", "SystemPassword"},
      "NEWPW\n", "MORVANE.DAT: set ");
  scenarios.back()->undoable = true;
  // Its undo is not checked: a failed move puts the files it moved back itself, and
  // the undo of an entry that moved a file there and back does not find them as it
  // expects (the history's own rule, not this command's).
  add("config-move", movable, "BBS",
      {b + "/morvane", "config", "set", "DataPath=C:\\BBS\\NEWDATA", "--move-data"}, "",
      "data files moved");
  add("R2M", renegade, "RG", {b + "/R2M"}, "y\n", "R2M converted");
  scenarios.back()->undoable = true;
  add("R2M-into", renegadeInto, "RG", {b + "/R2M", "--into", "C:\\BBS"}, "y\n", "R2M converted");
  scenarios.back()->undoable = true;
  add("MVFLAGS", board, "BBS", {b + "/MVFLAGS"}, "1AB\nQ", "Done");
  scenarios.back()->undoable = true;
  // The other options: AF flags taken away, AR flags given and taken away, the start
  // menu, the conference.
  const std::pair<const char*, const char*> kOtherOptions[] = {{"MVFLAGS-2", "2AB\nQ"},
                                                               {"MVFLAGS-3", "3XY\nQ"},
                                                               {"MVFLAGS-4", "4G\nQ"},
                                                               {"MVFLAGS-5", "5NEWUSERS\nQ"},
                                                               {"MVFLAGS-6", "67Q"}};
  for (const auto& [name, keys] : kOtherOptions) {
    add(name, board, "BBS", {b + "/MVFLAGS"}, keys, "Done");
    scenarios.back()->undoable = true;
  }
  addUserCommand("user-reindex", {b + "/morvane", "user", "reindex"}, "", ": wrote ");
  add("morvane-load", load, "BBS", {b + "/morvane", "load", "../users.json", "DATA/USERS.DAT"}, "",
      "bytes written");
  scenarios.back()->undoable = true;
  // SETUP made entry 1, the user additions 2 to 4; MVFLAGS made 5, the account change 6.
  add("morvane-undo", undoable, "BBS", {b + "/morvane", "undo", "5"}, "", "Undone: entries 6 to 5");
  scenarios.back()->undoable = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) Usage();
  Settings settings;
  settings.bin = fs::absolute(argv[1]);
  settings.sample = fs::absolute(argv[2]);
  settings.observer = fs::absolute(argv[3]);
  settings.work = fs::absolute(argv[4]);
  for (int i = 5; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--seconds") {
      settings.seconds = std::atof(argv[i + 1]);
    } else if (option == "--runs") {
      settings.runsPerProgram = std::atoi(argv[i + 1]);
    } else if (option == "--jobs") {
      settings.jobs = std::max(1, std::atoi(argv[i + 1]));
    } else if (option == "--kills") {
      settings.killsPerProgram = std::max(0, std::atoi(argv[i + 1]));
    } else if (option == "--allocations") {
      settings.allocationsPerProgram = std::max(0, std::atoi(argv[i + 1]));
    } else if (option == "--swaps") {
      settings.swapsPerFolder = std::max(0, std::atoi(argv[i + 1]));
    } else if (option == "--only") {
      settings.only = argv[i + 1];
    } else if (option == "--seed") {
      settings.seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    } else {
      Usage();
    }
  }
  const auto start = Clock::now();
  if (settings.seed == 0) settings.seed = static_cast<unsigned>(std::time(nullptr));
  fs::create_directories(settings.work);
  if (std::system("command -v fiu-run >/dev/null") != 0) {
    std::cerr << "fault_campaign: fiu-run is not installed (Debian's fiu-utils; scripts/prereqs.sh "
                 "installs it)\n";
    return 1;
  }

  std::vector<Scenario*> scenarios;
  MakeFixtures(settings, scenarios);
  if (!settings.only.empty()) {
    std::erase_if(scenarios, [&](Scenario* s) {
      if (s->name == settings.only) return false;
      delete s;
      return true;
    });
  }
  for (Scenario* s : scenarios) {
    s->before = Snapshot(s->fixture);
    s->historyBefore = HistoryEntries(s->fixture);
    s->refDay = LocalDay();
    const Outcome o = Plain(*s, settings.work / "reference" / s->name, &s->refFiles, &s->refOut);
    if (o.exitCode < 0) {
      std::cerr << "fault_campaign: " << s->name << " without faults: " << o.how << "\n";
      return 1;
    }
    s->refExit = o.exitCode;
    if (s->refExit == 0 && !s->successText.empty() &&
        s->refOut.find(s->successText) == std::string::npos) {
      std::cerr << "fault_campaign: " << s->name << " without faults does not show \""
                << s->successText << "\"\n";
      return 1;
    }
  }

  // The table of single failures: for each program, each call kind it makes fails
  // alone at its first call, a third and two thirds of the way and its last, and then
  // at every call of the kind through libfiu's own failure point.
  struct Point {
    const char* call;
    const char* fiuName;
  };
  const Point kPoints[] = {
      {"openat", "posix/io/oc/openat"},        {"read", "posix/io/rw/read"},
      {"pread", "posix/io/rw/pread"},          {"write", "posix/io/rw/write"},
      {"pwrite", "posix/io/rw/pwrite"},        {"fsync", "posix/io/sync/fsync"},
      {"ftruncate", "posix/io/rw/ftruncate"},  {"renameat", "posix/io/dir/renameat"},
      {"unlinkat", "posix/io/dir/unlinkat"},   {"mkdirat", "posix/io/dir/mkdirat"},
      {"fdopendir", "posix/io/dir/fdopendir"}, {"readdir", "posix/io/dir/readdir"},
      {"close", "posix/io/oc/close"}};
  std::vector<Job> counting;
  for (Scenario* s : scenarios) counting.push_back({s, "counting the calls", "", "", true});
  std::vector<Result> counted;
  RunAll(settings, counting, counted, Clock::time_point::max());
  std::vector<Job> table;
  std::vector<std::pair<Scenario*, std::string>> rows;  // a row of the table per job
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    if (!counted[i].bad.empty()) {
      std::cerr << "fault_campaign: " << scenarios[i]->name << " under fiu-run without a failure "
                << "is not the run without faults\n";
      return 1;
    }
    const std::string drivePrefix = "/C/";
    for (const LogLine& l : counted[i].log) {
      if (l.call != "written") continue;
      const std::size_t at = l.target.find(drivePrefix);
      if (at != std::string::npos)
        scenarios[i]->written.insert(l.target.substr(at + drivePrefix.size()));
    }
    for (const Point& p : kPoints) {
      long calls = 0;
      for (const LogLine& l : counted[i].log) {
        if (l.call == "count" && l.what == p.call) calls = std::atol(l.target.c_str());
      }
      if (calls == 0) continue;
      std::vector<long> at = {1, (calls + 2) / 3, (2 * calls + 2) / 3, calls};
      at.erase(std::unique(at.begin(), at.end()), at.end());
      for (long k : at) {
        const std::string once = std::string(p.call) + ":" + std::to_string(k);
        table.push_back({scenarios[i], once + " of " + std::to_string(calls), "", once, false});
      }
      table.push_back({scenarios[i],
                       std::string("every ") + p.call + " of " + std::to_string(calls),
                       std::string("enable name=") + p.fiuName, "", false});
    }
  }
  std::vector<Result> tabled;
  RunAll(settings, table, tabled, Clock::time_point::max());
  int tableBad = 0;
  std::printf("%-20s %-34s %5s %s\n", "program", "failed call", "exit", "files checked");
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Result& r = tabled[i];
    const bool ok = r.bad.empty();
    tableBad += ok ? 0 : 1;
    const Scenario& s = *table[i].scenario;
    std::string files =
        ok ? (r.outcome.exitCode == s.refExit ? "as without faults"
                                              : "inputs and outputs whole, none left")
           : "FAULT: " + r.bad.front();
    if (r.outcome.exitCode == -1 && r.outcome.how.empty()) files = "not run: the date changed";
    std::printf("%-20s %-34s %5d %s\n", s.name.c_str(), table[i].label.c_str(), r.outcome.exitCode,
                files.c_str());
  }
  std::printf("single failures: %zu runs, %d broke a rule\n\n", table.size(), tableBad);

  // Crash points: each program killed in place of a call, at calls drawn across its run
  // and just before and just after calls that change the disk (a rename, an erase, a
  // link, a folder made, a cut, a sync, a write), drawn among those of the counting run.
  std::vector<Job> crashes;
  std::mt19937 draw(settings.seed);
  std::vector<long> callsOf(scenarios.size(), 0);
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    long calls = 0;
    std::map<std::string, std::vector<long>> around;  // the calls that change the disk, by kind
    std::map<long, std::string> steps;                // those calls by number
    for (const LogLine& l : counted[i].log) {
      if (l.call == "count" && l.what == "all") calls = std::atol(l.target.c_str());
      // Of the board's files only: the run's transcript and the log are not on the drive.
      if (l.call == "step" && l.target.find("/C/") != std::string::npos) {
        const long n = std::atol(l.what.c_str());
        around[l.target.substr(0, l.target.find(' '))].push_back(n);
        steps[n] = UnderDrive(l.target);
      }
    }
    callsOf[i] = calls;
    if (calls == 0 || settings.killsPerProgram == 0) continue;
    std::set<long> at;
    const int drawn = std::max(1, settings.killsPerProgram / 3);
    std::uniform_int_distribution<long> anywhere(1, calls);
    for (int k = 0; k < drawn; ++k) at.insert(anywhere(draw));
    // The kinds in turn, each one's calls in a drawn order.
    for (auto& kind : around) std::shuffle(kind.second.begin(), kind.second.end(), draw);
    for (std::size_t turn = 0; static_cast<int>(at.size()) < settings.killsPerProgram; ++turn) {
      bool more = false;
      for (const auto& kind : around) {
        if (turn >= kind.second.size()) continue;
        more = true;
        const long n = kind.second[turn];
        at.insert(n);                     // before it is made
        if (n < calls) at.insert(n + 1);  // just after it
      }
      if (!more) break;
    }
    for (long n : at) {
      std::string label = "killed at call " + std::to_string(n) + " of " + std::to_string(calls);
      const auto step = steps.find(n), previous = steps.find(n - 1);
      if (step != steps.end()) {
        label += ", " + step->second;
      } else if (previous != steps.end()) {
        label += ", after " + previous->second;
      }
      crashes.push_back({scenarios[i], label, "", "", false, n,
                         step == steps.end() ? std::string() : step->second});
    }
  }
  std::vector<Result> crashed;
  const auto crashStart = Clock::now();
  RunAll(settings, crashes, crashed, Clock::time_point::max());
  const double crashSeconds = std::chrono::duration<double>(Clock::now() - crashStart).count();
  int crashBad = 0, asCounted = 0, atAChange = 0;
  struct CrashFigures {
    int kills = 0, changed = 0, undone = 0, broken = 0;
  };
  std::map<const Scenario*, CrashFigures> crashFigures;
  for (std::size_t i = 0; i < crashes.size(); ++i) {
    CrashFigures& f = crashFigures[crashes[i].scenario];
    ++f.kills;
    f.changed += crashed[i].changedWhenKilled ? 1 : 0;
    f.undone += crashed[i].undone ? 1 : 0;
    atAChange += crashes[i].killedCall.empty() ? 0 : 1;
    asCounted += crashed[i].killedAsCounted ? 1 : 0;
    if (!crashed[i].bad.empty()) {
      ++f.broken;
      ++crashBad;
    }
  }
  // "changed": the board was not as before when the kill came; "undone": the undo of
  // the killed run's entry was taken and checked.
  std::printf("%-20s %7s %6s %8s %7s %7s\n", "program", "calls", "kills", "changed", "undone",
              "faults");
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    const CrashFigures f = crashFigures[scenarios[i]];
    std::printf("%-20s %7ld %6d %8d %7d %7d\n", scenarios[i]->name.c_str(), callsOf[i], f.kills,
                f.changed, f.undone, f.broken);
  }
  std::printf(
      "crash points (seed %u): %zu runs killed in %.0f s, %d broke a rule; %d of the %d kills "
      "in place of a change of the disk came at the call the counting run made there\n\n",
      settings.seed, crashes.size(), crashSeconds, crashBad, asCounted, atAChange);

  // Allocation failures: each program's allocations (malloc, calloc, realloc, strdup,
  // while its main runs; operator new asks malloc) fail one at a time, at its first and
  // last and at some drawn across its run. Such a run ends as the faultless one (a
  // failure the C library made good) or with run-time error 8, its files held to the
  // rules of a failed run.
  std::vector<Job> allocationJobs;
  std::vector<long> allocationsOf(scenarios.size(), 0);
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    for (const LogLine& l : counted[i].log) {
      if (l.call == "count" && l.what == "allocations")
        allocationsOf[i] = std::atol(l.target.c_str());
    }
    const long allocations = allocationsOf[i];
    if (allocations == 0) continue;
    std::set<long> at = {1, allocations};
    std::uniform_int_distribution<long> anywhere(1, allocations);
    for (int k = 0; k < settings.allocationsPerProgram; ++k) at.insert(anywhere(draw));
    for (long n : at) {
      Job job{scenarios[i],
              "allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " failed"};
      job.alloc = std::to_string(n);
      allocationJobs.push_back(job);
    }
  }
  std::vector<Result> allocationResults;
  const auto allocationStart = Clock::now();
  RunAll(settings, allocationJobs, allocationResults, Clock::time_point::max());
  const double allocationSeconds =
      std::chrono::duration<double>(Clock::now() - allocationStart).count();
  struct AllocationFigures {
    int runs = 0, outOfMemory = 0, broken = 0;
  };
  std::map<const Scenario*, AllocationFigures> allocationFigures;
  int allocationBad = 0;
  for (std::size_t i = 0; i < allocationJobs.size(); ++i) {
    AllocationFigures& f = allocationFigures[allocationJobs[i].scenario];
    ++f.runs;
    f.outOfMemory += allocationResults[i].outOfMemory ? 1 : 0;
    if (!allocationResults[i].bad.empty()) {
      ++f.broken;
      ++allocationBad;
    }
  }
  // "error 8": the run ended with run-time error 8; the others ended as the faultless run.
  std::printf("%-20s %11s %6s %8s %7s\n", "program", "allocations", "runs", "error 8", "faults");
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    const AllocationFigures f = allocationFigures[scenarios[i]];
    std::printf("%-20s %11ld %6d %8d %7d\n", scenarios[i]->name.c_str(), allocationsOf[i], f.runs,
                f.outOfMemory, f.broken);
  }
  std::printf("allocation failures: %zu runs in %.0f s, %d broke a rule\n\n", allocationJobs.size(),
              allocationSeconds, allocationBad);

  // Folder swaps (as root, who can give a folder to the attacker): each program's
  // folders on its path swapped for one of hers while it runs, half the runs with
  // random failures of posix/io besides.
  const std::pair<const char*, const char*> kSwaps[] = {
      {"SETUP", "BBS/DATA+"},         {"SETUP", "BBS/MVHIST+"},
      {"SETUP", "BBS/MVHIST/H+"},     {"SETUP-over-a-board", "BBS/MV+"},
      {"SETUP-reinstall", "BBS/MV+"}, {"SETUP-reinstall", "BBS/MVHIST/H+"},
      {"MVSTR", "BBS/DATA"},          {"MVSTR", "BBS/MVHIST/H+"},
      {"MVSTR-export", "BBS/DATA"},   {"MVFLAGS", "BBS/DATA"},
      {"MVFLAGS", "BBS/MVHIST/H+"},   {"user-set", "BBS/DATA"},
      {"user-set", "BBS/MVHIST/H+"},  {"user-reindex", "BBS/DATA"},
      {"morvane-load", "BBS/DATA"},   {"R2M", "RG/DATA"},
      {"R2M-into", "BBS/DATA"},       {"R2M-into", "BBS/MVHIST/H+"},
  };
  std::vector<Job> swapJobs;
  if (::geteuid() == 0) {
    for (const auto& [name, folder] : kSwaps) {
      for (Scenario* sc : scenarios) {
        if (sc->name != name) continue;
        for (int k = 0; k < settings.swapsPerFolder; ++k) {
          Job job{sc, std::string("her folder in place of ") + folder +
                          (k % 2 == 1 ? ", posix/io failing at random" : "")};
          if (k % 2 == 1) job.fiuCommand = "enable_random name=posix/io/*,probability=0.002";
          job.swap = folder;
          swapJobs.push_back(job);
        }
      }
    }
  }
  std::vector<Result> swapResults;
  const auto swapStart = Clock::now();
  RunAll(settings, swapJobs, swapResults, Clock::time_point::max());
  int swapBad = 0, swapsDone = 0;
  for (const Result& r : swapResults) {
    swapBad += r.bad.empty() ? 0 : 1;
    swapsDone += r.swapped ? 1 : 0;
  }
  if (::geteuid() == 0) {
    std::printf(
        "folder swaps: %zu runs, %d with her folder swapped in, in %.0f s, %d broke a rule\n\n",
        swapJobs.size(), swapsDone, std::chrono::duration<double>(Clock::now() - swapStart).count(),
        swapBad);
  } else {
    std::printf("folder swaps: none (they need root to give a folder to another user)\n\n");
  }

  // The random campaign, each program's runs going through the probabilities in turn, the
  // programs interleaved, for the time that is left. Every fifth run fails allocations
  // at random in place of the calls of posix/io.
  const double kProbabilities[] = {0.0005, 0.002, 0.01, 0.05};
  std::vector<Job> jobs;
  const double kAllocationProbabilities[] = {0.0005, 0.001, 0.002};
  for (int n = 0; n < settings.runsPerProgram; ++n) {
    for (Scenario* s : scenarios) {
      if (n % 5 == 4) {
        char probability[32];
        std::snprintf(probability, sizeof probability, "%g", kAllocationProbabilities[n / 5 % 3]);
        Job job{s, std::string("run ") + std::to_string(n) + ", allocations failing at random, " +
                       "probability=" + probability};
        job.alloc = std::string("p") + probability;
        jobs.push_back(job);
        continue;
      }
      char command[96];
      std::snprintf(command, sizeof command, "enable_random name=posix/io/*,probability=%g",
                    kProbabilities[n % 4]);
      jobs.push_back(
          {s, std::string("run ") + std::to_string(n) + ", " + (command + 7), command, "", false});
    }
  }
  std::vector<Result> results;
  RunAll(settings, jobs, results,
         start + std::chrono::duration_cast<Clock::duration>(
                     std::chrono::duration<double>(settings.seconds)));
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    Scenario& s = *jobs[i].scenario;
    const Result& r = results[i];
    if (r.outcome.exitCode == -1 && r.outcome.how.empty()) continue;  // not run: out of time
    ++s.runs;
    if (std::any_of(r.log.begin(), r.log.end(),
                    [](const LogLine& l) { return l.what != "short"; })) {
      ++s.injectedRuns;
    }
    if (r.outcome.exitCode != s.refExit) ++s.failedRuns;
    if (!r.bad.empty()) ++s.badRuns;
  }

  int runs = 0, bad = 0;
  std::printf("%-20s %6s %9s %7s %7s\n", "program", "runs", "injected", "failed", "faults");
  for (Scenario* s : scenarios) {
    std::printf("%-20s %6d %9d %7d %7d\n", s->name.c_str(), s->runs.load(), s->injectedRuns.load(),
                s->failedRuns.load(), s->badRuns.load());
    runs += s->runs;
    bad += s->badRuns;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf(
      "fault campaign: %d random runs, %zu single failures, %zu crash points, %zu allocation "
      "failures and %zu folder swaps in %.0f s, %d broke a rule\n",
      runs, table.size(), crashes.size(), allocationJobs.size(), swapJobs.size(), seconds,
      bad + tableBad + crashBad + allocationBad + swapBad);
  runs += static_cast<int>(table.size() + crashes.size() + allocationJobs.size() + swapJobs.size());
  bad += tableBad + crashBad + allocationBad + swapBad;
  std::printf("%d passed, %d failed\n", runs - bad, bad);
  for (Scenario* s : scenarios) delete s;
  if (bad == 0) fs::remove_all(settings.work / "runs");
  return bad == 0 && runs > 0 ? 0 : 1;
}
