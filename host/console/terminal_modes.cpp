// Terminal modes and the signal handlers that restore them. The handlers only use
// async-signal-safe calls (tcsetattr, tcflush, write, poll, sigaction, raise).
#include "host/console/internal/terminal_modes.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace morvane::host::console_terminal {
namespace {

struct termios g_saved;              // the mode found at start
struct termios g_raw;                // the mode used while the program runs
volatile sig_atomic_t g_inFd = -1;   // the raw input terminal, -1 when none
volatile sig_atomic_t g_outFd = -1;  // the drawn-on terminal, -1 when none
volatile sig_atomic_t g_lastRow = 0;
volatile sig_atomic_t g_resumed = 0;
// The process whose signals the handlers were set for: a child forked after it looks at
// its own signals again when it enters raw mode.
pid_t g_handlersOwner = -1;
std::function<void()> g_resumeHook;

// Every signal whose default action ends the process (SIGPIPE: a closed pipe on
// standard output while the keys come from the terminal).
constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGABRT, SIGBUS,
                                 SIGFPE, SIGILL,  SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

// Colours off, cursor shown, cursor below the drawn screen: written from a handler.
void ResetOutputFromSignal() {
  const int fd = g_outFd;
  if (fd < 0) return;
  char text[48] = "\x1b[0m\x1b[?25h\x1b[";
  std::size_t len = std::strlen(text);
  int row = g_lastRow < 1 ? 1 : g_lastRow;
  char digits[8];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + row % 10);
    row /= 10;
  } while (row > 0 && count < sizeof digits);
  while (count > 0) text[len++] = digits[--count];
  const char tail[] = ";1H\r\n";
  for (char c : tail) text[len++] = c;  // includes the terminating zero
  WriteFully(fd, text, len - 1);
}

void RestoreInputFromSignal() {
  const int fd = g_inFd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &g_saved);
}

void SetHandler(int sig, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked key read returns to redraw on continue
  sigaction(sig, &action, nullptr);
}

void OnFatalSignal(int sig) {
  ResetOutputFromSignal();
  RestoreInputFromSignal();
  const int fd = g_inFd;
  if (fd >= 0) tcflush(fd, TCIFLUSH);
  // The default action ends the process as the signal would have without us.
  SetHandler(sig, SIG_DFL);
  raise(sig);
}

void OnStop(int) {
  const int savedErrno = errno;
  ResetOutputFromSignal();
  RestoreInputFromSignal();
  SetHandler(SIGTSTP, SIG_DFL);
  sigset_t unblock, previous;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &unblock, &previous);
  raise(SIGTSTP);  // stops here until continued
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  SetHandler(SIGTSTP, OnStop);
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  const int fd = g_inFd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &g_raw);
  g_resumed = 1;
  errno = savedErrno;
}

void OnResize(int) { g_resumed = 1; }  // a resized terminal may have lost its content

bool IsEndingSignal(int sig) {
  return sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGQUIT;
}

void InstallHandlers() {
  if (g_handlersOwner == getpid()) return;
  g_handlersOwner = getpid();
  for (int sig : kFatalSignals) {
    struct sigaction current;
    if (sigaction(sig, nullptr, &current) == 0) {
      // A signal the parent set to be ignored (nohup) stays ignored.
      if (current.sa_handler == SIG_IGN) continue;
      // The ending signals a program already holds until it is between records end it
      // through its normal way out, which restores the terminal.
      if (IsEndingSignal(sig) && current.sa_handler != SIG_DFL) continue;
    }
    SetHandler(sig, OnFatalSignal);
  }
  SetHandler(SIGTSTP, OnStop);
  SetHandler(SIGCONT, OnContinue);
  SetHandler(SIGWINCH, OnResize);
}

}  // namespace

bool WriteFully(int fd, const char* data, std::size_t size, int wakeFd) {
  while (size > 0) {
    std::size_t chunk = size;
    if (wakeFd >= 0) {
      pollfd pollers[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
      if (poll(pollers, 2, -1) < 0 && errno == EINTR) continue;
      const bool room = (pollers[0].revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) != 0;
      if (!room && (pollers[1].revents & POLLIN) != 0) return false;
      // What a pipe with room takes without blocking.
      chunk = std::min<std::size_t>(size, PIPE_BUF);
    }
    const ssize_t n = write(fd, data, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd poller{fd, POLLOUT, 0};  // a non-blocking descriptor inherited from the parent
      poll(&poller, 1, -1);
      continue;
    }
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WaitReadable(int fd) {
  pollfd poller{fd, POLLIN, 0};
  return poll(&poller, 1, -1) >= 0 || errno == EINTR;
}

bool EnterRaw(int fd) {
  if (!isatty(fd)) return false;
  if (g_inFd >= 0) return true;
  struct termios mode;
  if (tcgetattr(fd, &mode) != 0) return false;
  g_saved = mode;
  // Keys one at a time without echo; ISIG stays so Ctrl+C still ends the program, and
  // ICRNL turns the Enter key into a newline.
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | INLCR | IGNCR);
  mode.c_iflag |= ICRNL;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  g_raw = mode;
  InstallHandlers();
  if (tcsetattr(fd, TCSANOW, &g_raw) != 0) return false;
  g_inFd = fd;
  return true;
}

void RestoreInput() {
  const int fd = g_inFd;
  if (fd < 0) return;
  g_inFd = -1;
  // Keys typed ahead belong to this program, not to the shell that comes next.
  tcflush(fd, TCIFLUSH);
  tcsetattr(fd, TCSANOW, &g_saved);
}

void DropTypedInput() {
  if (g_inFd >= 0) tcflush(g_inFd, TCIFLUSH);
}

void SetOutput(int fd) {
  if (fd >= 0) InstallHandlers();
  g_outFd = fd;
}

void SetLastRow(int lastRow) { g_lastRow = lastRow; }

void SetResumeHook(std::function<void()> hook) { g_resumeHook = std::move(hook); }

bool TakeResumed() {
  if (!g_resumed) return false;
  g_resumed = 0;
  return true;
}

void HandleResume() {
  if (TakeResumed() && g_resumeHook) g_resumeHook();
}

}  // namespace morvane::host::console_terminal
