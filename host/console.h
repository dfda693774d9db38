// The PC text console: one 80 by 25 screen of character and attribute cells with a
// text window, colours, cursor, whole-screen image copies, timed waits, sound, and key
// and line input. The screen model is the same everywhere; a display backend shows it
// (a real terminal, or a plain transcript when standard output is not a terminal) and
// a key source feeds it (raw terminal keys, or the bytes of a pipe).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvane::host {

// The PC's text colours; an attribute is foreground + 16 * background (+ kBlink).
namespace colour {
inline constexpr int kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5,
                     kBrown = 6, kLightGray = 7, kDarkGray = 8, kLightBlue = 9, kLightGreen = 10,
                     kLightCyan = 11, kLightRed = 12, kLightMagenta = 13, kYellow = 14, kWhite = 15;
inline constexpr int kBlink = 128;
}  // namespace colour

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr std::size_t kScreenImageBytes = 2 * kScreenColumns * kScreenRows;  // 4000
using ScreenImage = std::array<std::uint8_t, kScreenImageBytes>;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// The screen model: cells, window, cursor and attribute. Coordinates are 1-based;
// the cursor is relative to the window.
//
// Where nothing shows the cells as they change (a transcript), they can be deferred:
// cursor, window and attribute stay exact at every step, and what changes cells is kept
// as a short journal that is played when a cell is read. Output that scrolls the whole
// screen forgets its old journal once every row has scrolled away, so a program that
// writes a line per record keeps no more than about a screenful of it.
class Screen {
 public:
  Screen();

  // Cells deferred (true) or kept up to date with every write (false, the start).
  void DeferCells(bool defer);

  void ClrScr();              // clears the window in the current attribute, cursor home
  void ClrEol();              // clears from the cursor to the window's right edge
  void GotoXY(int x, int y);  // ignored when outside the window
  int WhereX() const { return state_.cursorX; }
  int WhereY() const { return state_.cursorY; }
  // Columns x1..x2, rows y1..y2 of the screen; ignored when invalid. Cursor home.
  void Window(int x1, int y1, int x2, int y2);
  int WindowLeft() const { return state_.winX1; }
  int WindowTop() const { return state_.winY1; }
  int WindowRight() const { return state_.winX2; }
  int WindowBottom() const { return state_.winY2; }

  // Foreground 0-15; a value above 15 is (value mod 16) blinking.
  void TextColor(int colour);
  void TextBackground(int colour);  // 0-7
  std::uint8_t TextAttr() const { return state_.attr; }
  void SetTextAttr(std::uint8_t attr) { state_.attr = attr; }

  // Writes one CP437 byte as the console does: 7 bell, 8 back one column, 10 line
  // feed, 13 carriage return; every other byte is a glyph. Wraps at the window's
  // right edge and scrolls the window at its bottom.
  void Put(std::uint8_t ch);
  // Put for each byte of a text; runs of glyphs go into their row at once.
  void PutText(std::string_view cp437);
  void LineEnd();  // carriage return and line feed

  void PutImage(const ScreenImage& image);  // the whole screen, window untouched
  ScreenImage Image() const;

  const Cell& At(int column, int row) const;  // screen coordinates, 1-based
  // The text of screen row `row` from column `from` on (tests and diagnostics).
  std::string RowText(int row, int from = 1, int to = kScreenColumns) const;

  bool CursorVisible() const { return cursorVisible_; }
  void SetCursorVisible(bool visible) { cursorVisible_ = visible; }
  // Cursor position on the screen, 1-based.
  int ScreenCursorX() const { return state_.winX1 + state_.cursorX - 1; }
  int ScreenCursorY() const { return state_.winY1 + state_.cursorY - 1; }

 private:
  // Everything but the cells that writing depends on.
  struct State {
    int winX1 = 1, winY1 = 1, winX2 = kScreenColumns, winY2 = kScreenRows;
    int cursorX = 1, cursorY = 1;
    std::uint8_t attr = 0x07;
    // Rows are kept in rotation: screen row 1 is stored row topRow, so scrolling the
    // whole screen (a line per record in a long transcript) moves no cells.
    int topRow = 0;
    bool FullWindow() const {
      return winX1 == 1 && winY1 == 1 && winX2 == kScreenColumns && winY2 == kScreenRows;
    }
  };
  // The writing itself; with `cells` false only the state follows (deferred cells).
  // Both return the number of whole-screen scrolls.
  int DoPutText(State& s, std::string_view cp437, bool cells) const;
  int DoLineFeed(State& s, bool cells) const;
  void DoClrScr(const State& s) const;
  void DoClrEol(const State& s) const;

  void Journal(char op, const State& s, std::string_view text = {});
  void KeepJournalShort();
  void Play() const;  // plays the journal into the cells, which are then exact
  Cell& CellAt(const State& s, int column, int row) const;
  static std::size_t Index(const State& s, int column, int row);

  // Deferred cells: the cells are those of `cells_` with the journal's writes played
  // over them (each write carries the state it started from).
  mutable std::array<Cell, kScreenColumns * kScreenRows> cells_;
  mutable std::string journal_;
  State state_;
  bool cursorVisible_ = true;
  bool deferred_ = false;
  // Where in the journal the writes that scrolled the whole screen the last 25 times
  // start.
  mutable std::array<std::size_t, kScreenRows> marks_{};
  mutable std::size_t markCount_ = 0, markNext_ = 0;
};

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
  // True when waits and sounds take real time on this display.
  virtual bool Timed() const = 0;
  // False when the display never looks at the cells (they are then kept lazily).
  virtual bool ShowsCells() const { return true; }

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

// Raw bytes of keyboard input.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte; nothing at the end of input. With a timeout (milliseconds), also
  // nothing when no byte comes in time; a pipe never times out.
  virtual std::optional<std::uint8_t> Next(std::optional<int> timeoutMs = std::nullopt) = 0;
  // The program ends: leave the input device as it was found (a terminal's mode).
  virtual void Finish() {}
};

// The decoding of one key from the bytes at the front of the input.
// kSkip: `consumed` bytes form a complete sequence that is no DOS key (F13, a mouse
// report); they are dropped.
struct DecodedKey {
  enum class Status { kKey, kNeedMore, kSkip } status = Status::kKey;
  std::size_t consumed = 0;  // bytes taken
  std::uint8_t code = 0;     // the key, or 0 for an extended key
  std::uint8_t scan = 0;     // the scan code of an extended key
};
// Decodes the first key of `bytes`. With atEnd false, a prefix of a known escape
// sequence gives kNeedMore; with atEnd true it is taken as it stands (Esc is 27).
// Newline and carriage return + newline are Enter (13); 127 is Backspace (8).
// Empty bytes give kNeedMore with nothing consumed; otherwise at least one byte and at
// most bytes.size() are consumed.
DecodedKey DecodeKey(std::string_view bytes, bool atEnd);

// The glyph of a CP437 byte as UTF-8.
std::string_view Cp437ToUtf8(std::uint8_t ch);

class Console {
 public:
  Console(std::unique_ptr<Display> display, std::unique_ptr<ByteSource> keys);
  ~Console();

  // The process's console: made on first use from standard input and output.
  static Console& Get();
  // Replaces the process's console (tests); the old one is finished first.
  static void Install(std::unique_ptr<Console> console);
  // Finishes the process's console if one was made (RunProgram, signal handlers).
  static void FinishCurrent();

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

  // Output drawn over and over, of which a transcript keeps only the last text written
  // (an animation's last frame, a field as it finally stands). Nests; the outermost End
  // writes it.
  void BeginFinalText();
  void EndFinalText();
  class FinalText {
   public:
    explicit FinalText(Console& console) : console_(console) { console_.BeginFinalText(); }
    ~FinalText() { console_.EndFinalText(); }
    FinalText(const FinalText&) = delete;
    FinalText& operator=(const FinalText&) = delete;

   private:
    Console& console_;
  };

  void Flush();
  // Shows the screen as it stands now on a terminal (before a long piece of work);
  // writes nothing out to a transcript.
  void Update();
  // Leaves the terminal usable; called by RunProgram however the program ends.
  void Finish();

 private:
  std::uint8_t NextDecodedKey();

  Screen screen_;
  std::unique_ptr<Display> display_;
  std::unique_ptr<ByteSource> keys_;
  std::string pending_;                   // undecoded input bytes
  std::optional<std::uint8_t> scanCode_;  // second half of an extended key
  bool finished_ = false;
  bool delays_ = false;
  int finalTextDepth_ = 0;
  bool lineHeld_ = false;  // a ReadLine is under way: its line so far is `heldText_`
  std::string heldText_;   // what a transcript writes when the held output ends
};

// Backends.
std::unique_ptr<Display> MakeTranscriptDisplay(int fd);               // plain UTF-8 transcript
std::unique_ptr<Display> MakeTerminalDisplay(int fd);                 // colours, cursor moves
std::unique_ptr<ByteSource> MakeFdByteSource(int fd);                 // raw terminal or pipe
std::unique_ptr<ByteSource> MakeStringByteSource(std::string bytes);  // tests
// A display that keeps the transcript in a string (tests).
std::unique_ptr<Display> MakeStringDisplay(std::string* transcript);

}  // namespace morvane::host
