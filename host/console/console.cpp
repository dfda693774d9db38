// The console the programs write to and read keys from: the screen model, one display
// and one key source, chosen once at start.
#include "host/console/console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "host/console/display.h"
#include "host/console/key_input.h"
#include "host/console/keys.h"
#include "host/failure.h"
#include "host/interrupt.h"

namespace morvane::host {
namespace {

// How long a terminal may take to send the rest of an escape sequence; a lone Esc
// key is taken as Esc after it.
constexpr int kEscapeTimeoutMs = 50;

std::unique_ptr<Console>& Current() {
  static std::unique_ptr<Console> console;
  return console;
}

}  // namespace

Console::Console(std::unique_ptr<Display> display, std::unique_ptr<ByteSource> keys)
    : display_(std::move(display)), keys_(std::move(keys)) {
  delays_ = display_->Timed() && std::getenv("MORVANE_NO_DELAY") == nullptr;
  screen_.DeferCells(!display_->ShowsCells());
}

Console::~Console() { Finish(); }

Console& Console::Get() {
  auto& console = Current();
  if (!console) {
    auto display = isatty(STDOUT_FILENO) ? MakeTerminalDisplay(STDOUT_FILENO)
                                         : MakeTranscriptDisplay(STDOUT_FILENO);
    console = std::make_unique<Console>(std::move(display), MakeFdByteSource(STDIN_FILENO));
  }
  return *console;
}

void Console::Install(std::unique_ptr<Console> console) {
  auto& current = Current();
  if (current) current->Finish();
  current = std::move(console);
}

void Console::FinishCurrent() {
  if (auto& console = Current()) console->Finish();
}

void Console::FlushCurrent() {
  if (auto& console = Current()) console->Flush();
}

void Console::ClrScr() {
  screen_.ClrScr();
  display_->Changed(screen_);
}

void Console::ClrEol() {
  screen_.ClrEol();
  display_->Changed(screen_);
}

void Console::GotoXY(int x, int y) {
  screen_.GotoXY(x, y);
  display_->Changed(screen_);
}

void Console::Window(int x1, int y1, int x2, int y2) {
  screen_.Window(x1, y1, x2, y2);
  display_->Changed(screen_);
}

void Console::TextColor(int colour) { screen_.TextColor(colour); }
void Console::TextBackground(int colour) { screen_.TextBackground(colour); }
void Console::SetTextAttr(std::uint8_t attr) { screen_.SetTextAttr(attr); }

void Console::Write(std::string_view cp437) {
  if (finalTextDepth_ > 0 && !lineHeld_) heldText_.assign(cp437);
  display_->WrittenText(cp437);
  screen_.PutText(cp437);
  display_->Changed(screen_);
}

void Console::WriteToLogOnly(std::string_view cp437) {
  if (finalTextDepth_ == 0 && !lineHeld_) display_->WrittenText(cp437);
}

void Console::WriteChar(std::uint8_t ch) {
  if (finalTextDepth_ > 0 && !lineHeld_) heldText_.assign(1, static_cast<char>(ch));
  display_->Written(ch);
  screen_.Put(ch);
  display_->Changed(screen_);
}

void Console::WriteLn(std::string_view cp437) {
  if (cp437.size() < 254) {
    // One write for the text and its line end (a line per record in long runs).
    char line[256];
    std::copy(cp437.begin(), cp437.end(), line);
    line[cp437.size()] = '\r';
    line[cp437.size() + 1] = '\n';
    Write(std::string_view(line, cp437.size() + 2));
    return;
  }
  Write(cp437);
  Write("\r\n");
}

void Console::PutScreenImage(const ScreenImage& image) {
  display_->ImageCopied(image);
  screen_.PutImage(image);
  display_->Changed(screen_);
}

void Console::SetCursorShape(int startLine, int endLine) {
  // The video BIOS hides the cursor when its start line lies after its end line, or
  // when bit 5 of the start line is set.
  screen_.SetCursorVisible(startLine <= endLine && (startLine & 0x20) == 0);
  display_->Show(screen_);
}

void Console::Delay(int milliseconds) {
  if (!delays_ || milliseconds <= 0) return;
  Flush();
  // An ending signal ends the wait at once.
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    ActOnInterrupt();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) break;
    pollfd wake{InterruptWaitFd(), POLLIN, 0};
    poll(&wake, wake.fd >= 0 ? 1 : 0, static_cast<int>(left));
  }
}

void Console::Sound(int) {}
void Console::NoSound() {}

Console::KeyPress Console::ReadKeyPress() {
  KeyPress press;
  press.code = ReadKey();
  if (press.code == 0) press.scan = ReadKey();
  return press;
}

std::uint8_t Console::ReadKey() {
  if (scanCode_) {
    const std::uint8_t scan = *scanCode_;
    scanCode_.reset();
    return scan;
  }
  Flush();
  // Keys from a pipe or file were never typed at the screen: none of them is dropped.
  if (display_->TakeShownAgain() && keys_->IsTerminal()) DropReadKeys();
  for (;;) {
    const std::uint8_t key = NextDecodedKey();
    if (!unseenKey_) return key;
    // Typed while the terminal was too small to show the question: no answer.
    DropReadKeys();
  }
}

void Console::DropTypedAhead() {
  Flush();
  if (!keys_->IsTerminal()) return;
  keys_->DropTyped();
  pending_.clear();
  scanCode_.reset();
  unseenKey_ = false;
}

void Console::DropReadKeys() {
  keys_->DropUnread();
  pending_.clear();
  scanCode_.reset();
  unseenKey_ = false;
}

std::uint8_t Console::NextDecodedKey() {
  bool takeAsItStands = false;  // the rest of a sequence did not come in time
  for (;;) {
    const DecodedKey key = DecodeKey(pending_, takeAsItStands);
    if (key.status != DecodedKey::Status::kNeedMore) {
      pending_.erase(0, key.consumed);
      takeAsItStands = false;
      if (key.status == DecodedKey::Status::kSkip) continue;
      if (key.code == 0) scanCode_ = key.scan;
      return key.code;
    }
    const auto byte =
        keys_->Next(pending_.empty() ? std::nullopt : std::optional<int>(kEscapeTimeoutMs));
    if (byte) {
      // Shown again while the source waited: the byte came after, and counts.
      (void)display_->TakeShownAgain();
      if (keys_->IsTerminal() && !display_->KeysAreSeen()) unseenKey_ = true;
      pending_.push_back(static_cast<char>(*byte));
    } else if (pending_.empty()) {
      // What was held back is shown as it stood, and the report that follows on
      // standard error starts on a line of its own.
      if (finalTextDepth_ > 0 || lineHeld_) {
        finalTextDepth_ = 0;
        lineHeld_ = false;
        display_->ReleaseText(heldText_);
      }
      display_->BreakLine();
      throw InputEnded();
    } else {
      takeAsItStands = true;
    }
  }
}

void Console::BeginFinalText() {
  if (finalTextDepth_++ == 0 && !lineHeld_) {
    heldText_.clear();
    display_->HoldText();
  }
}

void Console::EndFinalText() {
  if (finalTextDepth_ == 0 || --finalTextDepth_ > 0 || lineHeld_) return;
  display_->ReleaseText(heldText_);
}

std::string Console::ReadLine(std::size_t capacity) {
  std::string line;
  const bool hold = finalTextDepth_ == 0;
  if (hold) {
    lineHeld_ = true;
    heldText_.clear();
    display_->HoldText();
  }
  for (;;) {
    const std::uint8_t key = ReadKey();
    if (key == 0) {
      ReadKey();  // an extended key has no place in a line
      continue;
    }
    if (key == key::kEnter) break;
    if (key == key::kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        if (hold) heldText_ = line;
        Write("\b \b");
      }
      continue;
    }
    if (key < 32) continue;                 // other control keys edit nothing
    if (line.size() >= capacity) continue;  // the rest of a long line is skipped
    line.push_back(static_cast<char>(key));
    if (hold) heldText_ = line;
    WriteChar(key);
  }
  if (hold) {
    lineHeld_ = false;
    display_->ReleaseText(line);
  }
  WriteLn();
  return line;
}

void Console::Flush() { display_->Flush(screen_); }

void Console::Update() { display_->Show(screen_); }

void Console::Finish() {
  if (finished_) return;
  finished_ = true;
  // Finishing runs on the way out, also while a failure is being reported: it must
  // not raise another one.
  try {
    display_->Flush(screen_);
  } catch (...) {
  }
  try {
    display_->Finish(screen_);
  } catch (...) {
  }
  keys_->Finish();
}

}  // namespace morvane::host
