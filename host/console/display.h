// Where the screen model is shown: the display interface, and its backends (a real
// terminal, or a plain transcript when standard output is not a terminal).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/console/screen.h"

namespace morvane::host {

// Shows the screen model somewhere.
class Display {
 public:
  virtual ~Display() = default;
  // Every character the program writes, in order (CP437), before the model takes it.
  virtual void Written(std::uint8_t ch) = 0;
  // A run of such characters at once (long transcripts write a line per record).
  virtual void WrittenText(std::string_view cp437) {
    for (char c : cp437) Written(static_cast<std::uint8_t>(c));
  }
  // The model may have changed: show it (a terminal may wait until Flush).
  virtual void Changed(const Screen& screen) = 0;
  // Bring the view up to date now (before a key is read, a wait, the end).
  virtual void Flush(const Screen& screen) = 0;
  // The program is about to work for a while (a step, a file being moved) or changed
  // the cursor: a view that shows the screen draws it now; a log has nothing to do.
  virtual void Show(const Screen&) {}
  // The program ends: leave the host's terminal as it was found.
  virtual void Finish(const Screen& screen) = 0;
  // True when waits and sounds take real time on this display (the console also
  // leaves them out when MORVANE_NO_DELAY is set).
  virtual bool Timed() const = 0;
  // False when the display never looks at the cells (they are then kept lazily).
  virtual bool ShowsCells() const { return true; }
  // False while the screen cannot be shown (a terminal too small for it): keys typed
  // meanwhile answer nothing.
  virtual bool KeysAreSeen() const { return true; }
  // True once after the screen was shown again: what was typed before is dropped (the
  // display drops what the terminal holds, the console what it has read).
  virtual bool TakeShownAgain() { return false; }

  // What a log keeps of output that is drawn over and over (an animation, a field being
  // edited, a line being typed): between HoldText and ReleaseText a log may leave out
  // what is written, and writes `text` (CP437) at the release in its place.
  virtual void HoldText() {}
  virtual void ReleaseText(std::string_view /*text*/) {}
  // A whole-screen image was copied in: a log may take the words it holds.
  virtual void ImageCopied(const ScreenImage&) {}
  // Output goes on elsewhere (standard error): a log ends its current line.
  virtual void BreakLine() {}
};

std::unique_ptr<Display> MakeTranscriptDisplay(int fd);  // plain UTF-8 transcript
std::unique_ptr<Display> MakeTerminalDisplay(int fd);    // colours, cursor moves
// A display that keeps the transcript in a string (tests).
std::unique_ptr<Display> MakeStringDisplay(std::string* transcript);

}  // namespace morvane::host
