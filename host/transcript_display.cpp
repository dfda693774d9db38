// The plain transcript shown when standard output is no terminal: the characters the
// program writes, in order, as UTF-8, a newline for each line end. Screen layout
// (clearing, cursor moves, colours, screen images) leaves no trace in it.
#include "host/console.h"
#include "host/console_terminal.h"
#include "host/failure.h"

namespace morvane::host {
namespace {

constexpr std::size_t kFlushThreshold = 8192;

class TranscriptDisplay : public Display {
 public:
  TranscriptDisplay(int fd, std::string* sink) : fd_(fd), sink_(sink) {}

  void Written(std::uint8_t ch) override {
    std::string& out = sink_ ? *sink_ : buffer_;
    switch (ch) {
      case 10:
        out.push_back('\n');
        break;
      case 7:   // bell
      case 8:   // backspace
      case 13:  // carriage return: a line end is its line feed
        break;
      default:
        out.append(Cp437ToUtf8(ch));
        break;
    }
    if (!sink_ && buffer_.size() >= kFlushThreshold) WriteOut();
  }
  void WrittenText(std::string_view cp437) override {
    std::string& out = sink_ ? *sink_ : buffer_;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= cp437.size(); ++i) {
      const bool plain = i < cp437.size() && cp437[i] >= 32 && cp437[i] < 127;
      if (plain) continue;
      out.append(cp437.substr(start, i - start));  // ASCII is its own UTF-8
      if (i < cp437.size()) Written(static_cast<std::uint8_t>(cp437[i]));
      start = i + 1;
    }
    if (!sink_ && buffer_.size() >= kFlushThreshold) WriteOut();
  }
  void Changed(const Screen&) override {}
  void Flush(const Screen&) override { WriteOut(); }
  void Finish(const Screen&) override { WriteOut(); }
  bool Timed() const override { return false; }

 private:
  void WriteOut() {
    if (buffer_.empty()) return;
    const bool written = console_terminal::WriteFully(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();  // written or lost: never sent twice
    if (!written) throw RunTimeError(dos_error::kDiskWrite, "write CON");
  }

  int fd_;
  std::string* sink_;
  std::string buffer_;
};

}  // namespace

std::unique_ptr<Display> MakeTranscriptDisplay(int fd) {
  return std::make_unique<TranscriptDisplay>(fd, nullptr);
}

std::unique_ptr<Display> MakeStringDisplay(std::string* transcript) {
  return std::make_unique<TranscriptDisplay>(-1, transcript);
}

}  // namespace morvane::host
