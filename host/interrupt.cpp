// The handler only notes the signal and wakes any wait through a pipe: everything
// else happens in the program's own flow, where a record is never half written.
#include "host/interrupt.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace morvane::host {
namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

volatile sig_atomic_t g_pending = 0;
int g_holds = 0;
int g_wakeRead = -1;
volatile sig_atomic_t g_wakeWrite = -1;
// The process that made the wake-up pipe: a child forked after it makes its own, so that
// a signal to the child never wakes (or leaves a stale wake-up in) its parent's waits.
pid_t g_wakeOwner = -1;

void OnEndingSignal(int sig) {
  const int savedErrno = errno;
  if (g_pending == 0) g_pending = sig;
  const int fd = g_wakeWrite;
  if (fd >= 0) {
    const char byte = 1;
    (void)!write(fd, &byte, 1);  // a full pipe is already readable
  }
  errno = savedErrno;
}

}  // namespace

void InstallInterruptHandlers() {
  if (g_wakeRead >= 0 && g_wakeOwner != ::getpid()) {
    const int write = g_wakeWrite;
    g_wakeWrite = -1;  // before it closes: the handler writes to no descriptor reused
    ::close(write);
    ::close(g_wakeRead);
    g_wakeRead = -1;
  }
  if (g_wakeRead < 0) {
    int fds[2];
    if (pipe(fds) == 0) {
      for (int fd : fds) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      }
      g_wakeRead = fds[0];
      g_wakeWrite = fds[1];
      g_wakeOwner = ::getpid();
    }
  }
  for (int sig : kEndingSignals) {
    struct sigaction current;
    // A signal the parent set to be ignored (nohup) stays ignored.
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    // No SA_RESTART: a blocked read of keys returns and looks at the signal.
    action.sa_flags = 0;
    sigaction(sig, &action, nullptr);
  }
}

void ActOnInterrupt() {
  const int sig = g_pending;
  if (sig != 0 && g_holds == 0) throw Interrupted(sig);
}

int InterruptWaitFd() { return g_wakeRead; }

void TakeInterruptWakeUps() {
  if (g_wakeRead < 0) return;
  char bytes[64];
  while (::read(g_wakeRead, bytes, sizeof bytes) > 0) {
  }
}

InterruptHold::InterruptHold() { ++g_holds; }

InterruptHold::~InterruptHold() {
  if (held_) --g_holds;
}

void InterruptHold::Release() {
  if (!held_) return;
  held_ = false;
  --g_holds;
  ActOnInterrupt();
}

std::thread StartThreadWithoutSignals(std::function<void()> work) {
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  std::thread thread;
  try {
    thread = std::thread(std::move(work));
  } catch (const std::system_error&) {
    // no thread to be had
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return thread;
}

}  // namespace morvane::host
