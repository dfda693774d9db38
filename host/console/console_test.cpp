#include "host/console/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/console/cp437.h"
#include "host/console/display.h"
#include "host/console/key_input.h"
#include "host/console/keys.h"
#include "host/failure.h"
#include "testsupport/table_cases.h"

namespace morvane::host {
namespace {

// A console over a string of key bytes whose transcript lands in `transcript`.
struct StringConsole {
  explicit StringConsole(std::string keys = {})
      : console(MakeStringDisplay(&transcript), MakeStringByteSource(std::move(keys))) {}
  std::string transcript;
  Console console;
};

std::string Cp437(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST(Transcript, TextAndLineEndsOnly) {
  StringConsole c;
  c.console.TextColor(28);
  c.console.Write("WARNING!!");
  c.console.TextColor(14);
  c.console.WriteLn("  \"MORVANE.DAT\" file already exists..");
  c.console.ClrScr();
  c.console.Window(4, 8, 77, 24);
  c.console.GotoXY(5, 5);
  c.console.ClrEol();
  ScreenImage image{};
  for (std::size_t i = 0; i < image.size(); i += 2) image[i] = i % 3 == 0 ? 196 : 179;
  c.console.PutScreenImage(image);  // a frame of lines holds no words
  c.console.SetCursorShape(9, 0);
  c.console.WriteLn();
  c.console.Write("a\rb\bc");
  c.console.WriteChar(7);
  c.console.WriteLn("d");
  EXPECT_EQ(c.transcript,
            "WARNING!!  \"MORVANE.DAT\" file already exists..\n"
            "\n"
            "abcd\n");
  EXPECT_EQ(c.transcript.find('\x1b'), std::string::npos);
  EXPECT_EQ(c.transcript.find('\r'), std::string::npos);
}

TEST(Transcript, OutputDrawnOverAndOverIsWrittenOnceAsItEnds) {
  StringConsole c(
      "ab\x7f"
      "c\n");
  c.console.Write("Title: ");
  {
    Console::FinalText marquee(c.console);
    for (std::string_view frame : {"M", "Mo", "Mor"}) {
      c.console.GotoXY(10, 1);
      c.console.Write(frame);
    }
    {
      Console::FinalText nested(c.console);  // nests: only the outermost end writes
      c.console.GotoXY(10, 1);
      c.console.Write("Morvane");
    }
    EXPECT_EQ(c.transcript, "Title: ") << "held until it ends";
  }
  c.console.WriteLn();
  {
    Console::FinalText field(c.console);
    c.console.Write(std::string(5, ' '));
    c.console.Write("");  // a field blanked to nothing is written as nothing
  }
  c.console.Write("|");
  EXPECT_EQ(c.console.ReadLine(), "ac");
  EXPECT_EQ(c.transcript, "Title: Morvane\n|ac\n");
  // On the screen every frame was drawn.
  EXPECT_EQ(c.console.Model().RowText(1, 1, 16), "Title:   Morvane");
}

TEST(Transcript, InputEndingInHeldOutputShowsItAndEndsTheLine) {
  // Each case: whether the input ends in a field (else at a key); the transcript.
  const testsupport::TestCase<bool, std::string> cases[] = {
      {false, "Proceed? \n"},
      {true, "Proceed? C:\\BBS\n"},
  };
  testsupport::ForEachCase(cases, [](bool inField, const std::string& expected) {
    StringConsole c;
    c.console.Write("Proceed? ");
    try {
      if (inField) {
        Console::FinalText field(c.console);
        c.console.Write("      ");
        c.console.Write("C:\\BBS");
        c.console.ReadKey();
      } else {
        c.console.ReadKey();
      }
      ADD_FAILURE() << "no end of input";
    } catch (const InputEnded&) {
    }
    EXPECT_EQ(c.transcript, expected);
  });
  StringConsole atLineStart;
  atLineStart.console.WriteLn("done");
  EXPECT_THROW(atLineStart.console.ReadKey(), InputEnded);
  EXPECT_EQ(atLineStart.transcript, "done\n") << "no empty line";
}

TEST(Transcript, ScreenImageGivesItsWordsWithoutItsFrame) {
  StringConsole c;
  ScreenImage image{};
  auto put = [&](int column, int row, std::string_view text) {
    for (char ch : text) {
      image[static_cast<std::size_t>(2 * ((row - 1) * 80 + column++ - 1))] =
          static_cast<std::uint8_t>(ch);
    }
  };
  put(1, 1, std::string(80, '\xC4'));
  put(10, 3, "\xB3  Congratulations!  \xB3");
  put(10, 5, "\xB3 Log on \"locally\". \xB3");
  put(30, 24, "\xFE Sysop");
  c.console.Write("Press any key ");
  c.console.PutScreenImage(image);
  EXPECT_EQ(c.transcript,
            "Press any key \nCongratulations!\nLog on \"locally\".\n\xE2\x96\xA0 Sysop\n");
}

TEST(Transcript, Cp437GlyphsAsUtf8) {
  const testsupport::TestCase<int, std::string> cases[] = {
      {196, "─"}, {254, "■"}, {250, "·"}, {218, "┌"}, {217, "┘"}, {179, "│"},
      {130, "é"}, {1, "☺"},   {127, "⌂"}, {0, " "},   {'A', "A"},
  };
  testsupport::ForEachCase(cases, [](int byte, const std::string& utf8) {
    StringConsole c;
    c.console.Write(Cp437({byte}));
    EXPECT_EQ(c.transcript, utf8);
    EXPECT_EQ(Cp437ToUtf8(static_cast<std::uint8_t>(byte)), utf8);
  });
}

// DOS names on a UTF-8 host: a text's PC letters as UTF-8 and back, and a line for
// standard error in which valid UTF-8 (a host name) stays and any other byte is CP437.
TEST(Cp437Text, DosNamesAndUtf8BothWays) {
  EXPECT_EQ(Cp437TextToUtf8("C:\\D\x8ETEN\\\x82"), "C:\\DÄTEN\\é");
  EXPECT_EQ(Utf8TextToCp437("DÄTEN é"), std::optional<std::string>("D\x8ETEN \x82"));
  EXPECT_EQ(Utf8TextToCp437("plain"), std::optional<std::string>("plain"));
  EXPECT_EQ(Utf8TextToCp437("D\x8ETEN"), std::nullopt);  // no UTF-8
  EXPECT_EQ(Utf8TextToCp437("€"), std::nullopt);         // no byte of the PC's
  EXPECT_EQ(Utf8TextToCp437("\xC3"), std::nullopt);      // cut short
  const testsupport::TestCase<std::string, std::string> shown[] = {
      {"Runtime error 2 at open C:\\D\x8ETEN\\X", "Runtime error 2 at open C:\\DÄTEN\\X"},
      {"/srv/dos/DÄTEN", "/srv/dos/DÄTEN"},
      {"C:\\D\x8ETEN is /srv/dos/DÄTEN", "C:\\DÄTEN is /srv/dos/DÄTEN"},
      {"\xC3(", "├("},  // a lead byte with no continuation is a CP437 byte too
      {"", ""},
  };
  testsupport::ExpectResultsMatch(shown, [](const std::string& line) { return ShownAsUtf8(line); });
}

TEST(Transcript, EveryByteHasAGlyph) {
  for (int b = 0; b < 256; ++b) {
    const std::string_view glyph = Cp437ToUtf8(static_cast<std::uint8_t>(b));
    EXPECT_FALSE(glyph.empty()) << b;
    EXPECT_LE(glyph.size(), 3u) << b;
    if (b >= 32 && b < 127) {
      EXPECT_EQ(glyph, std::string(1, static_cast<char>(b)));
    }
  }
}

TEST(Transcript, TextAtOnceAsByteByByte) {
  std::string text;
  for (int b = 0; b < 256; ++b) {
    text.push_back(static_cast<char>(b));
    text.append("Converting :USER 1\r\n");
  }
  StringConsole whole;
  whole.console.Write(text);
  StringConsole single;
  for (char ch : text) single.console.WriteChar(static_cast<std::uint8_t>(ch));
  EXPECT_EQ(whole.transcript, single.transcript);
  EXPECT_EQ(whole.transcript.substr(0, 42), " Converting :USER 1\n☺Converting :USER 1\n");
}

TEST(Transcript, FdTranscriptIsWrittenAtFlush) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  {
    Console console(MakeTranscriptDisplay(fds[1]), MakeStringByteSource(""));
    console.WriteLn(Cp437({' ', 196, 196, '['}));
    char buffer[64];
    EXPECT_LT(read(fds[0], buffer, sizeof buffer), 0) << "written before a flush";
    console.Flush();
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), " ──[\n");
    console.Write("end");
  }  // the console's end flushes the rest
  char buffer[64];
  const ssize_t n = read(fds[0], buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), "end");
  close(fds[0]);
  close(fds[1]);
}

TEST(Transcript, FailedWriteIsARunTimeError) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);
  const int readOnly = fds[0];  // writing to a pipe's read end fails
  Console console(MakeTranscriptDisplay(readOnly), MakeStringByteSource(""));
  console.Write("text");
  try {
    console.Flush();
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Code(), dos_error::kDiskWrite);
  }
  console.Finish();  // the end never raises
  close(readOnly);
}

TEST(ConsoleModel, WriteGoesToTheModel) {
  StringConsole c;
  c.console.Window(4, 8, 77, 24);
  c.console.TextBackground(1);
  c.console.TextColor(11);
  c.console.ClrScr();
  c.console.WriteLn(" Thank you");
  c.console.Write("x");
  const Screen& screen = c.console.Model();
  EXPECT_EQ(screen.RowText(8, 4, 13), " Thank you");
  EXPECT_EQ(screen.At(5, 8), (Cell{'T', 0x1B}));
  EXPECT_EQ(screen.At(4, 9).ch, 'x');
  EXPECT_EQ(c.console.WhereX(), 2);
  EXPECT_EQ(c.console.WhereY(), 2);
  EXPECT_EQ(screen.At(3, 8), (Cell{' ', 0x07}));
}

TEST(ConsoleModel, CursorShape) {
  // Each case: the cursor's first and last line; whether it shows.
  const testsupport::TestCase<std::pair<int, int>, bool> cases[] = {
      {{7, 8}, true}, {{9, 0}, false}, {{0, 7}, true}, {{7, 7}, true}, {{0x20, 0x27}, false},
  };
  testsupport::ExpectResultsMatch(cases, [](const std::pair<int, int>& shape) {
    StringConsole c;
    c.console.SetCursorShape(9, 0);
    c.console.SetCursorShape(shape.first, shape.second);
    return c.console.Model().CursorVisible();
  });
}

TEST(ConsoleModel, DelayAndSoundOnAnUntimedDisplayAreInstant) {
  StringConsole c;
  c.console.Sound(200);
  c.console.Delay(60000);  // would hang the test if it slept
  c.console.NoSound();
  EXPECT_EQ(c.transcript, "");
}

TEST(ReadKey, KeysAndExtendedPairs) {
  StringConsole c("a\x1b[A\x1b[1;5Dq\r\n\x7f\x1b[3~\x1bx\x1b[99~Z\n\n\x1b");
  std::vector<int> keys;
  try {
    for (;;) keys.push_back(c.console.ReadKey());
  } catch (const InputEnded&) {
  }
  EXPECT_EQ(keys, (std::vector<int>{'a', 0, scan::kUp, 0, scan::kCtrlLeft, 'q', key::kEnter,
                                    key::kBackspace, 0, scan::kDel, key::kEsc, 'x', 'Z',
                                    key::kEnter, key::kEnter, key::kEsc}));
  EXPECT_EQ(c.transcript, "") << "keys are not echoed";
}

TEST(ReadKey, InputEndRaisesEveryTime) {
  StringConsole c("");
  EXPECT_THROW(c.console.ReadKey(), InputEnded);
  EXPECT_THROW(c.console.ReadKey(), InputEnded);
  EXPECT_THROW(c.console.ReadLine(), InputEnded);
}

TEST(ReadKey, PipeInputWaitsEvenWhenNonBlocking) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);  // as a parent may leave standard input
  std::string transcript;
  Console console(MakeStringDisplay(&transcript), MakeFdByteSource(fds[0]));
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(write(fds[1], "k\x1b", 2), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(write(fds[1], "[A", 2), 2);  // a pipe never times out inside a sequence
    close(fds[1]);
  });
  EXPECT_EQ(console.ReadKey(), 'k');
  EXPECT_EQ(console.ReadKey(), 0);
  EXPECT_EQ(console.ReadKey(), 72);
  EXPECT_THROW(console.ReadKey(), InputEnded);
  typist.join();
  close(fds[0]);
}

TEST(ReadKey, FlushesBeforeWaiting) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  Console console(MakeTranscriptDisplay(fds[1]), MakeStringByteSource("y"));
  console.Write("Proceed? ");
  EXPECT_EQ(console.ReadKey(), 'y');
  char buffer[32];
  const ssize_t n = read(fds[0], buffer, sizeof buffer);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), "Proceed? ");
  close(fds[0]);
  close(fds[1]);
}

struct LineCase {
  std::string input;
  std::size_t capacity;
  std::vector<std::string> lines;  // the lines read, in order, until the input ends
  std::string transcript;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.input); }

class ReadLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadLineTable, ReadsEditsAndEchoes) {
  const LineCase& lc = GetParam();
  StringConsole c(lc.input);
  std::vector<std::string> lines;
  try {
    for (;;) lines.push_back(c.console.ReadLine(lc.capacity));
  } catch (const InputEnded&) {
  }
  EXPECT_EQ(lines, lc.lines);
  EXPECT_EQ(c.transcript, lc.transcript);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadLineTable,
    ::testing::Values(LineCase{"hello\n", 255, {"hello"}, "hello\n"},
                      LineCase{"hello\r\nworld\r\n", 255, {"hello", "world"}, "hello\nworld\n"},
                      LineCase{"\n\r\n", 255, {"", ""}, "\n\n"},
                      // A carriage return alone ends a line too, also as the input's last byte.
                      LineCase{"a\rb\r", 255, {"a", "b"}, "a\nb\n"},
                      LineCase{"a\r\r\nb\n", 255, {"a", "", "b"}, "a\n\nb\n"},
                      // Backspace takes the last character back (and blanks it on the
                      // screen); the transcript has the line as it was entered.
                      LineCase{"abc\b\bz\n", 255, {"az"}, "az\n"},
                      LineCase{"ab\x7f\x7f\x7f\x7fq\n", 255, {"q"}, "q\n"},
                      // Too long: the rest of the line is neither kept nor echoed.
                      LineCase{"abcdefgh\nxy\n", 3, {"abc", "xy"}, "abc\nxy\n"},
                      LineCase{"abcdef\b\bz\n", 3, {"az"}, "az\n"},
                      LineCase{"abc\n", 0, {""}, "\n"},
                      // Extended keys and other control keys have no place in a line.
                      LineCase{"a\x1b[Db\x1b[3~\x1b\x01\tc\n", 255, {"abc"}, "abc\n"},
                      // CP437 bytes pass through as they are, echoed as their glyphs.
                      LineCase{"\xC4\xFE\n", 255, {"\xC4\xFE"}, "─■\n"},
                      // A line that the input ends before its Enter is never read; the
                      // transcript shows it as it stood, and its line is ended.
                      LineCase{"one\ntwo", 255, {"one"}, "one\ntwo\n"},
                      LineCase{"one\ntwo\b", 255, {"one"}, "one\ntw\n"}));

TEST(ReadLine, CursorAndModelAfterALine) {
  StringConsole c("C:\\BBS\b\bX\n");
  c.console.Window(4, 8, 77, 24);
  c.console.Write("Path: ");
  EXPECT_EQ(c.console.ReadLine(), "C:\\BX");
  EXPECT_EQ(c.console.Model().RowText(8, 4, 16), "Path: C:\\BX  ");
  EXPECT_EQ(c.console.WhereX(), 1);
  EXPECT_EQ(c.console.WhereY(), 2);
}

// A display that counts how often it was finished.
class CountingDisplay : public Display {
 public:
  explicit CountingDisplay(int* finishes) : finishes_(finishes) {}
  void Written(std::uint8_t) override {}
  void Changed(const Screen&) override {}
  void Flush(const Screen&) override {}
  void Finish(const Screen&) override { ++*finishes_; }
  bool Timed() const override { return false; }

 private:
  int* finishes_;
};

// A display with real time, counting its flushes.
class TimedDisplay : public Display {
 public:
  explicit TimedDisplay(int* flushes) : flushes_(flushes) {}
  void Written(std::uint8_t) override {}
  void Changed(const Screen&) override {}
  void Flush(const Screen&) override { ++*flushes_; }
  void Finish(const Screen&) override {}
  bool Timed() const override { return true; }

 private:
  int* flushes_;
};

// Sets or unsets MORVANE_NO_DELAY for one test, restoring it afterwards.
class NoDelaySetting {
 public:
  explicit NoDelaySetting(bool set) {
    if (const char* old = std::getenv("MORVANE_NO_DELAY")) old_ = old;
    if (set)
      setenv("MORVANE_NO_DELAY", "1", 1);
    else
      unsetenv("MORVANE_NO_DELAY");
  }
  ~NoDelaySetting() {
    if (old_)
      setenv("MORVANE_NO_DELAY", old_->c_str(), 1);
    else
      unsetenv("MORVANE_NO_DELAY");
  }

 private:
  std::optional<std::string> old_;
};

TEST(ConsoleDelay, TimedDisplayFlushesThenWaits) {
  NoDelaySetting setting(false);
  int flushes = 0;
  Console console(std::make_unique<TimedDisplay>(&flushes), MakeStringByteSource(""));
  console.Write("dot");
  console.Delay(1);
  EXPECT_EQ(flushes, 1) << "what was written is shown before the wait";
  console.Delay(0);
  EXPECT_EQ(flushes, 1);
}

TEST(ConsoleDelay, NoDelaySettingSkipsWaits) {
  NoDelaySetting setting(true);
  int flushes = 0;
  Console console(std::make_unique<TimedDisplay>(&flushes), MakeStringByteSource(""));
  console.Delay(60000);  // would hang the test if it slept
  EXPECT_EQ(flushes, 0);
}

// Keys typed before a question that replaces files: those the source holds at that
// moment (the first `typedAhead` bytes) are dropped on a terminal and kept from a pipe.
class AheadBytes : public ByteSource {
 public:
  AheadBytes(std::string bytes, bool terminal, std::size_t typedAhead)
      : bytes_(std::move(bytes)), terminal_(terminal), typedAhead_(typedAhead) {}
  std::optional<std::uint8_t> Next(std::optional<int>) override {
    if (pos_ >= bytes_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  bool IsTerminal() const override { return terminal_; }
  void DropTyped() override { pos_ = std::max(pos_, typedAhead_); }

 private:
  std::string bytes_;
  bool terminal_;
  std::size_t typedAhead_;
  std::size_t pos_ = 0;
};

TEST(ReadKey, KeysTypedAheadOfAQuestionAreDroppedOnATerminalOnly) {
  // Each case: whether the keys come from a terminal, and how many of them the program
  // took before the question; what the question and after read.
  const testsupport::TestCase<std::pair<bool, std::size_t>, std::string> cases[] = {
      {{true, 0}, "n"},
      {{false, 0}, "\r\rn"},
      {{true, 1}, "n"},  // the rest of what was typed ahead goes too
      {{false, 1}, "\rn"},
  };
  testsupport::ForEachCase(cases, [](const auto& in, const std::string& expected) {
    const auto [terminal, readBefore] = in;
    int flushes = 0;
    Console console(std::make_unique<TimedDisplay>(&flushes),
                    std::make_unique<AheadBytes>("\r\rn", terminal, 2));
    for (std::size_t i = 0; i < readBefore; ++i) console.ReadKey();
    console.Write("Proceed? ");
    const int before = flushes;
    console.DropTypedAhead();
    EXPECT_GT(flushes, before) << "the question is shown first";
    std::string keys;
    try {
      for (;;) keys.push_back(static_cast<char>(console.ReadKey()));
    } catch (const InputEnded&) {
    }
    EXPECT_EQ(keys, expected);
  });
}

// A screen hidden (a terminal too small for it) until a chosen byte of the input: the
// source shows it again just before that byte is read, or it is shown again before the
// first read with the bytes up to that one read ahead.
struct HiddenScreen {
  bool seen = false;
  bool shownAgain = false;
};

class HidingDisplay : public Display {
 public:
  explicit HidingDisplay(HiddenScreen* screen) : screen_(screen) {}
  void Written(std::uint8_t) override {}
  void Changed(const Screen&) override {}
  void Flush(const Screen&) override {}
  void Finish(const Screen&) override {}
  bool Timed() const override { return false; }
  bool KeysAreSeen() const override { return screen_->seen; }
  bool TakeShownAgain() override { return std::exchange(screen_->shownAgain, false); }

 private:
  HiddenScreen* screen_;
};

class TypedBytes : public ByteSource {
 public:
  TypedBytes(std::string bytes, bool terminal, std::size_t shownAt, HiddenScreen* screen)
      : bytes_(std::move(bytes)), terminal_(terminal), shownAt_(shownAt), screen_(screen) {}
  std::optional<std::uint8_t> Next(std::optional<int>) override {
    if (pos_ == shownAt_ && !screen_->seen) screen_->seen = screen_->shownAgain = true;
    if (pos_ >= bytes_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  bool IsTerminal() const override { return terminal_; }
  // The bytes typed while hidden were read ahead from the device.
  void DropUnread() override { pos_ = std::max(pos_, shownAt_); }

 private:
  std::string bytes_;
  bool terminal_;
  std::size_t shownAt_;
  HiddenScreen* screen_;
  std::size_t pos_ = 0;
};

struct HiddenKeys {
  std::string bytes;
  bool terminal;
  std::size_t shownAt;  // the byte before which the screen shows again
  bool shownBeforeTheRead;
};

void PrintTo(const HiddenKeys& k, std::ostream* os) {
  *os << ::testing::PrintToString(k.bytes) << (k.terminal ? " typed" : " piped") << ", shown at "
      << k.shownAt << (k.shownBeforeTheRead ? ", shown before the read" : "");
}

// Keys typed while the screen could not be seen answer nothing; piped keys were never
// typed at a screen and all count.
TEST(ReadKey, KeysTypedWhileTheScreenIsHiddenAreDropped) {
  const testsupport::TestCase<HiddenKeys, std::string> cases[] = {
      {{"yn", true, 1, false}, "n"},
      {{"ab\x1b[Ac", true, 2, false}, std::string("\0Hc", 3)},  // up arrow, c
      {{"\x1b[Ayn", true, 3, false}, "yn"},  // an extended key goes whole, its scan code too
      {{"yn", false, 1, false}, "yn"},
      {{"yn", true, 1, true}, "n"},  // shown again before the key is read
      {{"yn", false, 1, true}, "yn"},
  };
  testsupport::ExpectResultsMatch(cases, [](const HiddenKeys& k) {
    HiddenScreen screen;
    screen.seen = screen.shownAgain = k.shownBeforeTheRead;
    Console console(std::make_unique<HidingDisplay>(&screen),
                    std::make_unique<TypedBytes>(k.bytes, k.terminal, k.shownAt, &screen));
    std::string keys;
    try {
      for (;;) keys.push_back(static_cast<char>(console.ReadKey()));
    } catch (const InputEnded&) {
    }
    return keys;
  });
}

TEST(ConsoleLifetime, InstallFinishCurrentAndFinishOnce) {
  int first = 0, second = 0;
  Console::Install(std::make_unique<Console>(std::make_unique<CountingDisplay>(&first),
                                             MakeStringByteSource("k")));
  EXPECT_EQ(Console::Get().ReadKey(), 'k');
  Console::Install(std::make_unique<Console>(std::make_unique<CountingDisplay>(&second),
                                             MakeStringByteSource("")));
  EXPECT_EQ(first, 1) << "the replaced console is finished";
  Console::FinishCurrent();
  Console::FinishCurrent();
  Console::Get().Finish();
  EXPECT_EQ(second, 1);
  Console::Install(nullptr);
  EXPECT_EQ(second, 1);
  Console::FinishCurrent();  // none: nothing to do
}

}  // namespace
}  // namespace morvane::host
