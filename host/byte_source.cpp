// Where key bytes come from: a terminal in raw mode, a pipe or file, or a string.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/console.h"
#include "host/console_terminal.h"

namespace morvane::host {
namespace {

// Reads a descriptor in blocks of up to 512 bytes and hands them out one at a time; bytes already
// read are served first, without a wait.
class FdByteSource : public ByteSource {
 public:
  explicit FdByteSource(int fd) : fd_(fd), terminal_(console_terminal::EnterRaw(fd)) {}
  ~FdByteSource() override { Finish(); }

  std::optional<std::uint8_t> Next(std::optional<int> timeoutMs) override {
    if (pos_ < len_) return buffer_[pos_++];
    if (ended_) return std::nullopt;
    for (;;) {
      // Called again on each pass, so a wait or read broken off by a signal comes by here before
      // it is repeated.
      console_terminal::HandleResume();
      // Only a terminal waits for the rest of an escape sequence; a pipe has it all.
      if (terminal_ && timeoutMs) {
        pollfd poller{fd_, POLLIN, 0};
        const int ready = poll(&poller, 1, *timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        // A timeout also gives nullopt but leaves ended_ false, so the next call can still bring a
        // byte.
        if (ready == 0) return std::nullopt;
      }
      const ssize_t n = read(fd_, buffer_, sizeof buffer_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // End of input and read errors are final: later calls return without touching the
        // descriptor.
        ended_ = true;
        return std::nullopt;
      }
      len_ = static_cast<std::size_t>(n);
      pos_ = 0;
      return buffer_[pos_++];
    }
  }

  void Finish() override {
    if (terminal_) console_terminal::RestoreInput();
    // Cleared so that the destructor does not restore the terminal a second time after an explicit
    // Finish.
    terminal_ = false;
  }

 private:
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
