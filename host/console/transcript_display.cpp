// The plain transcript shown when standard output is no terminal: the characters the
// program writes, in order, as UTF-8, a newline for each line end. Screen layout
// (clearing, cursor moves, colours, screen images) leaves no trace in it.
#include <sys/stat.h>

#include <array>
#include <cstring>

#include "host/console/cp437.h"
#include "host/console/display.h"
#include "host/console/internal/terminal_modes.h"
#include "host/console/keys.h"
#include "host/failure.h"
#include "host/interrupt.h"

namespace morvane::host {
namespace {

// Output is sent in pieces of about this size (a line per record in long runs).
constexpr std::size_t kFlushThreshold = 64 * 1024;

// The PC's single and double line-drawing characters.
constexpr std::uint8_t kFirstLineGlyph = 179, kLastLineGlyph = 218;

// True when the 8 bytes at `p` all lie in 32 to 126.
bool AllPlainAscii(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  // A byte below 32 borrows into its top bit; one above 126 reaches it when 1 is added.
  const std::uint64_t below = (word - 32 * kOnes) & ~word;
  const std::uint64_t above = (word + kOnes) | word;
  return ((below | above) & kHighs) == 0;
}

// What a CP437 byte becomes in the transcript.
enum class Kind : std::uint8_t { kSame, kNothing, kGlyph };

constexpr std::array<Kind, 256> kKinds = [] {
  std::array<Kind, 256> kinds{};
  kinds.fill(Kind::kGlyph);
  for (int ch = 32; ch < 127; ++ch) kinds[static_cast<std::size_t>(ch)] = Kind::kSame;
  kinds[control::kLineFeed] = Kind::kSame;
  for (std::uint8_t ch : {control::kBell, control::kBackspace, control::kCarriageReturn})
    kinds[ch] = Kind::kNothing;
  return kinds;
}();

// A regular file or the null device takes any write at once: it is written whole. A pipe,
// a socket or another device may stop taking output (a reader that stopped reading), so
// there the output goes a pipe's worth at a time and an ending signal is not held up.
bool NeverBlocks(int fd) {
  struct stat out;
  if (fd < 0 || fstat(fd, &out) != 0) return false;
  if (S_ISREG(out.st_mode)) return true;
  struct stat null;
  return S_ISCHR(out.st_mode) && stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
         out.st_rdev == null.st_rdev;
}

class TranscriptDisplay : public Display {
 public:
  TranscriptDisplay(int fd, std::string* sink)
      : fd_(fd), sink_(sink), neverBlocks_(NeverBlocks(fd)) {}

  void Written(std::uint8_t ch) override {
    const char c = static_cast<char>(ch);
    WrittenText(std::string_view(&c, 1));
  }
  void WrittenText(std::string_view cp437) override {
    if (held_ || cp437.empty()) return;
    std::string& out = sink_ ? *sink_ : buffer_;
    const std::size_t before = out.size();
    for (std::size_t i = 0; i < cp437.size();) {
      // ASCII is its own UTF-8 and a line feed is the line end; the bell, a backspace
      // and a carriage return (a line end is its line feed) leave nothing. These, the
      // bulk of any transcript, go straight into room made once for the rest of the text.
      const std::size_t at = out.size();
      out.resize(at + cp437.size() - i);
      char* const start = out.data() + at;
      char* next = start;
      for (; i < cp437.size(); ++i) {
        while (i + 8 <= cp437.size() && AllPlainAscii(cp437.data() + i)) {
          std::memcpy(next, cp437.data() + i, 8);
          next += 8;
          i += 8;
        }
        if (i == cp437.size()) break;
        const auto ch = static_cast<std::uint8_t>(cp437[i]);
        const Kind kind = kKinds[ch];
        if (kind == Kind::kGlyph) break;
        *next = static_cast<char>(ch);
        next += kind == Kind::kSame ? 1 : 0;
      }
      out.resize(at + static_cast<std::size_t>(next - start));
      if (i < cp437.size()) out.append(Cp437ToUtf8(static_cast<std::uint8_t>(cp437[i++])));
    }
    if (out.size() > before) atLineStart_ = out.back() == '\n';
    if (!sink_ && buffer_.size() >= kFlushThreshold) WriteOut();
  }
  void HoldText() override { held_ = true; }
  void ReleaseText(std::string_view cp437) override {
    held_ = false;
    WrittenText(cp437);
  }
  void ImageCopied(const ScreenImage& image) override {
    // The words of the image, a line for each row that has some; its frame (the
    // line-drawing characters) and its layout add nothing.
    std::string lines;
    for (std::size_t row = 0; row < kScreenRows; ++row) {
      std::string text;
      for (std::size_t column = 0; column < kScreenColumns; ++column) {
        const std::uint8_t ch = image[2 * (row * kScreenColumns + column)];
        const bool blank = ch == 0 || ch == 255 || (ch >= kFirstLineGlyph && ch <= kLastLineGlyph);
        text.push_back(blank ? ' ' : static_cast<char>(ch));
      }
      const std::size_t first = text.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      lines.append(text, first, text.find_last_not_of(' ') - first + 1);
      lines.append("\r\n");
    }
    if (lines.empty()) return;
    BreakLine();
    WrittenText(lines);
  }
  void BreakLine() override {
    if (!atLineStart_) WrittenText("\r\n");
  }
  void Changed(const Screen&) override {}
  void Flush(const Screen&) override { WriteOut(); }
  void Finish(const Screen&) override { WriteOut(); }
  bool Timed() const override { return false; }
  bool ShowsCells() const override { return false; }

 private:
  void WriteOut() {
    if (buffer_.empty()) return;
    const bool written = console_terminal::WriteFully(fd_, buffer_.data(), buffer_.size(),
                                                      neverBlocks_ ? -1 : InterruptWaitFd());
    buffer_.clear();  // written or lost: never sent twice
    if (!written) {
      ActOnInterrupt();  // a signal while nothing was read from the output ends the program
      throw RunTimeError(dos_error::kDiskWrite, "write CON");
    }
  }

  int fd_;
  std::string* sink_;
  bool neverBlocks_;
  std::string buffer_;
  bool held_ = false;
  bool atLineStart_ = true;
};

}  // namespace

std::unique_ptr<Display> MakeTranscriptDisplay(int fd) {
  return std::make_unique<TranscriptDisplay>(fd, nullptr);
}

std::unique_ptr<Display> MakeStringDisplay(std::string* transcript) {
  return std::make_unique<TranscriptDisplay>(-1, transcript);
}

}  // namespace morvane::host
