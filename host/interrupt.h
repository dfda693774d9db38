// The ending signals a sysop or the system sends (TERM, INT, HUP, QUIT) end a program
// only between records: a signal that arrives while a write is under way waits until
// that write has completed (or has been undone, as for a failed write), then ends the
// program through RunProgram, which cleans up and ends the process by the same signal
// (a shell sees 128 + the signal's number). A signal the program inherited as ignored
// stays ignored.
#pragma once

#include <exception>
#include <functional>
#include <thread>

namespace morvane::host {

// An ending signal arrived: RunProgram finishes the console and ends by that signal.
class Interrupted : public std::exception {
 public:
  explicit Interrupted(int signal) : signal_(signal) {}
  int Signal() const { return signal_; }
  const char* what() const noexcept override { return "ending signal"; }

 private:
  int signal_;
};

// Catches the ending signals from here on (RunProgram does this first).
void InstallInterruptHandlers();

// Between records: raises Interrupted for an arrived signal, unless a hold is in force.
void ActOnInterrupt();

// A descriptor that becomes readable once an ending signal has arrived, so that a wait
// for input or time can end at once; -1 before InstallInterruptHandlers. Each process
// has its own: a child forked after it makes another at its InstallInterruptHandlers.
int InterruptWaitFd();

// Empties that descriptor, for a wait that it woke and that goes on (a signal held, or
// a wake-up with no signal left to act on); the arrived signal itself stays noted.
void TakeInterruptWakeUps();

// Keeps the ending signals from acting while a change that must be whole is made (a
// record, a block of records, a block of users with their index entries). The hold
// ends on destruction without acting (a failure is on its way); Release ends it and
// acts on a signal that arrived meanwhile. Holds nest.
class InterruptHold {
 public:
  InterruptHold();
  ~InterruptHold();
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;
  void Release();

 private:
  bool held_ = true;
};

// Starts `work` in a thread that takes no signals: the ending signals stay with the
// program's own thread, which acts on them between records. The thread is not joinable
// where the system has none to give; the caller then does the work itself.
std::thread StartThreadWithoutSignals(std::function<void()> work);

}  // namespace morvane::host
