// Where key bytes come from: a terminal in raw mode, a pipe or file, or a string.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "host/console/cp437.h"
#include "host/console/internal/terminal_modes.h"
#include "host/console/key_input.h"
#include "host/interrupt.h"

namespace morvane::host {
namespace {

class FdByteSource : public ByteSource {
 public:
  explicit FdByteSource(int fd) : fd_(fd), terminal_(console_terminal::EnterRaw(fd)) {}
  ~FdByteSource() override { Finish(); }

  std::optional<std::uint8_t> Next(std::optional<int> timeoutMs) override {
    for (;;) {
      const auto byte = NextByte(timeoutMs);
      if (!terminal_ || !byte || *byte < 0xC0) return byte;
      // A terminal sends typed characters as UTF-8; the program works in CP437.
      std::string utf8(1, static_cast<char>(*byte));
      const std::size_t length = *byte >= 0xF0 ? 4 : *byte >= 0xE0 ? 3 : 2;
      while (utf8.size() < length) {
        const auto more = NextByte(kRestOfCharacterMs);
        if (!more) break;
        if ((*more & 0xC0) != 0x80) {
          --pos_;  // not part of this character: the next key starts with it
          break;
        }
        utf8.push_back(static_cast<char>(*more));
      }
      if (const auto ch = Utf8ToCp437(utf8)) return *ch;
      // A character the PC cannot show is no key.
    }
  }

  void Finish() override {
    if (terminal_) console_terminal::RestoreInput();
    terminal_ = false;
  }

  bool IsTerminal() const override { return terminal_; }
  void DropUnread() override { pos_ = len_; }
  void DropTyped() override {
    pos_ = len_;
    if (terminal_) console_terminal::DropTypedInput();
  }

 private:
  static constexpr int kRestOfCharacterMs = 50;

  std::optional<std::uint8_t> NextByte(std::optional<int> timeoutMs) {
    if (pos_ < len_) return buffer_[pos_++];
    if (ended_) return std::nullopt;
    for (;;) {
      console_terminal::HandleResume();
      ActOnInterrupt();
      // Only a terminal waits for the rest of an escape sequence; a pipe has it all. An
      // ending signal ends the wait too.
      const int wake = InterruptWaitFd();
      pollfd pollers[2] = {{fd_, POLLIN, 0}, {wake, POLLIN, 0}};
      const int ready = poll(pollers, wake >= 0 ? 2 : 1, terminal_ && timeoutMs ? *timeoutMs : -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return std::nullopt;
      constexpr short kReadable = POLLIN | POLLHUP | POLLERR | POLLNVAL;
      if (ready > 0 && (pollers[1].revents & POLLIN) != 0 &&
          (pollers[0].revents & kReadable) == 0) {
        ActOnInterrupt();
        // Not acted on (held): the wait goes on, for the key alone; a read now would
        // block past the timeout of a key's rest.
        TakeInterruptWakeUps();
        continue;
      }
      const ssize_t n = read(fd_, buffer_, sizeof buffer_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && console_terminal::WaitReadable(fd_))
        continue;  // a non-blocking descriptor inherited from the parent
      if (n <= 0) {
        ended_ = true;
        return std::nullopt;
      }
      len_ = static_cast<std::size_t>(n);
      pos_ = 0;
      return buffer_[pos_++];
    }
  }

  int fd_;
  bool terminal_;
  bool ended_ = false;
  std::uint8_t buffer_[512];
  std::size_t pos_ = 0, len_ = 0;
};

class StringByteSource : public ByteSource {
 public:
  explicit StringByteSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::optional<std::uint8_t> Next(std::optional<int>) override {
    if (pos_ >= bytes_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> MakeFdByteSource(int fd) { return std::make_unique<FdByteSource>(fd); }

std::unique_ptr<ByteSource> MakeStringByteSource(std::string bytes) {
  return std::make_unique<StringByteSource>(std::move(bytes));
}

}  // namespace morvane::host
