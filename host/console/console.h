// The PC text console the programs write to and read keys from: the screen model with
// its window, colours and cursor, whole-screen image copies, timed waits, sound, and key
// and line input. The model is the same everywhere; one display shows it and one byte
// source feeds it its keys, both chosen once at start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/console/screen.h"

namespace morvane::host {

class Display;
class ByteSource;

class Console {
 public:
  Console(std::unique_ptr<Display> display, std::unique_ptr<ByteSource> keys);
  ~Console();

  // The process's console: made on first use from standard input and output.
  static Console& Get();
  // Replaces the process's console (tests); the old one is finished first.
  static void Install(std::unique_ptr<Console> console);
  // Finishes the process's console if one was made: RunProgram does so on every way
  // out (the body's end, a failure, an ending signal acted on between records). The
  // signal handlers do not call it; a signal that ends the process at once restores the
  // terminal on its own (host/console/internal/terminal_modes.h).
  static void FinishCurrent();
  // Writes out what the process's console holds, if one was made; a failure is the
  // run-time error of the write (101). RunProgram does so before it finishes a run that
  // went well: last words that never reached the screen or the transcript are no
  // success.
  static void FlushCurrent();

  Screen& Model() { return screen_; }
  const Screen& Model() const { return screen_; }

  void ClrScr();
  void ClrEol();
  void GotoXY(int x, int y);
  int WhereX() const { return screen_.WhereX(); }
  int WhereY() const { return screen_.WhereY(); }
  void Window(int x1, int y1, int x2, int y2);
  void TextColor(int colour);
  void TextBackground(int colour);
  std::uint8_t TextAttr() const { return screen_.TextAttr(); }
  void SetTextAttr(std::uint8_t attr);

  void Write(std::string_view cp437);
  void WriteChar(std::uint8_t ch);
  void WriteLn(std::string_view cp437 = {});

  void PutScreenImage(const ScreenImage& image);
  // The video BIOS cursor shape: visible when start <= end.
  void SetCursorShape(int startLine, int endLine);

  void Delay(int milliseconds);  // real time only on a timed display without MORVANE_NO_DELAY
  void Sound(int hertz);         // silent: the host has no PC speaker
  void NoSound();

  // One key without echo; an extended key is 0, and the next ReadKey gives its scan
  // code. Input that ends here raises InputEnded.
  std::uint8_t ReadKey();
  // One whole key press: code 0 and the scan code for an extended key, so that the scan
  // code is never taken later as a key of its own (PgDn's scan code is "Q").
  struct KeyPress {
    std::uint8_t code = 0;
    std::uint8_t scan = 0;
  };
  KeyPress ReadKeyPress();
  // A line ended by Enter, echoed; Backspace edits; at most `capacity` characters are
  // kept, the rest of the line is skipped. Ends the echo with a line end. A transcript
  // shows the line once, as it was entered.
  std::string ReadLine(std::size_t capacity = 255);
  // Before a question whose answer replaces or erases files: the question is shown,
  // and keys typed on a terminal before it appeared (Enter pressed twice to get past
  // a screen) answer nothing. Keys from a pipe or a file are all kept.
  void DropTypedAhead();

  // Output drawn over and over, of which a transcript keeps only the last text written
  // (an animation's last frame, a field as it finally stands). Nests; the outermost End
  // writes it.
  void BeginFinalText();
  void EndFinalText();
  class FinalText {
   public:
    explicit FinalText(Console& console) : console_(console) { console_.BeginFinalText(); }
    // The text written out can fail (memory out): the run's failure, unless another one
    // is on its way out already, which is then the one reported.
    ~FinalText() noexcept(false) {
      if (std::uncaught_exceptions() == unwinding_) {
        console_.EndFinalText();
        return;
      }
      try {
        console_.EndFinalText();
      } catch (...) {
        // The failure under way is the one reported.
      }
    }
    FinalText(const FinalText&) = delete;
    FinalText& operator=(const FinalText&) = delete;

   private:
    Console& console_;
    int unwinding_ = std::uncaught_exceptions();
  };

  // Text for a transcript only: a log reads it where the program writes next; the
  // screen does not change.
  void WriteToLogOnly(std::string_view cp437);

  void Flush();
  // Shows the screen as it stands now on a terminal (before a long piece of work);
  // writes nothing out to a transcript.
  void Update();
  // Leaves the terminal usable; called by RunProgram however the program ends.
  void Finish();

 private:
  std::uint8_t NextDecodedKey();
  // Forgets the keys read but not taken yet.
  void DropReadKeys();

  Screen screen_;
  std::unique_ptr<Display> display_;
  std::unique_ptr<ByteSource> keys_;
  std::string pending_;                   // undecoded input bytes
  std::optional<std::uint8_t> scanCode_;  // second half of an extended key
  bool unseenKey_ = false;  // the key being read was typed while the screen was not shown
  bool finished_ = false;
  bool delays_ = false;
  int finalTextDepth_ = 0;
  bool lineHeld_ = false;  // a ReadLine is under way: its line so far is `heldText_`
  std::string heldText_;   // what a transcript writes when the held output ends
};

}  // namespace morvane::host
