#include "host/console/screen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "testsupport/table_cases.h"

namespace morvane::host {
namespace {

// A screen filled with '#' in attribute 0x2A, so that untouched cells are visible.
Screen Marked() {
  ScreenImage image{};
  for (std::size_t i = 0; i < image.size(); i += 2) {
    image[i] = '#';
    image[i + 1] = 0x2A;
  }
  Screen screen;
  screen.PutImage(image);
  return screen;
}

void PutText(Screen& screen, const std::string& text) {
  for (char c : text) screen.Put(static_cast<std::uint8_t>(c));
}

TEST(Screen, StartsBlankLightGreyOnBlackWithTheFullWindow) {
  const Screen screen;
  EXPECT_EQ(screen.At(1, 1), (Cell{' ', 0x07}));
  EXPECT_EQ(screen.At(80, 25), (Cell{' ', 0x07}));
  EXPECT_EQ(screen.WindowLeft(), 1);
  EXPECT_EQ(screen.WindowBottom(), 25);
  EXPECT_EQ(screen.TextAttr(), 0x07);
  EXPECT_TRUE(screen.CursorVisible());
}

TEST(Screen, CursorIsRelativeToTheWindow) {
  Screen screen;
  screen.Window(10, 5, 20, 8);
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 1);
  screen.GotoXY(2, 3);
  EXPECT_EQ(screen.ScreenCursorX(), 11);
  EXPECT_EQ(screen.ScreenCursorY(), 7);
  screen.Put('A');
  EXPECT_EQ(screen.At(11, 7).ch, 'A');
  EXPECT_EQ(screen.WhereX(), 3);
  // Outside the window (11 columns, 4 rows) the cursor stays where it was.
  for (auto [x, y] : {std::pair{12, 1}, std::pair{1, 5}, std::pair{0, 1}, std::pair{1, 0}}) {
    screen.GotoXY(x, y);
    EXPECT_EQ(screen.WhereX(), 3) << x << "," << y;
    EXPECT_EQ(screen.WhereY(), 3) << x << "," << y;
  }
  screen.GotoXY(11, 4);
  EXPECT_EQ(screen.ScreenCursorX(), 20);
  EXPECT_EQ(screen.ScreenCursorY(), 8);
}

TEST(Screen, InvalidWindowIsIgnored) {
  struct Bad {
    int x1, y1, x2, y2;
  };
  for (const Bad& bad : {Bad{0, 1, 80, 25}, Bad{1, 0, 80, 25}, Bad{1, 1, 81, 25}, Bad{1, 1, 80, 26},
                         Bad{10, 1, 9, 25}, Bad{1, 10, 80, 9}}) {
    Screen screen;
    screen.Window(4, 8, 77, 24);
    screen.GotoXY(5, 6);
    screen.Window(bad.x1, bad.y1, bad.x2, bad.y2);
    SCOPED_TRACE(std::to_string(bad.x1) + "," + std::to_string(bad.y1) + "," +
                 std::to_string(bad.x2) + "," + std::to_string(bad.y2));
    EXPECT_EQ(screen.WindowLeft(), 4);
    EXPECT_EQ(screen.WindowTop(), 8);
    EXPECT_EQ(screen.WindowRight(), 77);
    EXPECT_EQ(screen.WindowBottom(), 24);
    EXPECT_EQ(screen.WhereX(), 5);
    EXPECT_EQ(screen.WhereY(), 6);
  }
  Screen single;
  single.Window(80, 25, 80, 25);  // one cell is a valid window
  EXPECT_EQ(single.WindowLeft(), 80);
}

TEST(Screen, WrapsAtTheWindowsRightEdge) {
  Screen screen = Marked();
  screen.Window(3, 2, 7, 4);
  PutText(screen, "abcdefg");
  EXPECT_EQ(screen.RowText(2, 1, 9), "##abcde##");
  EXPECT_EQ(screen.RowText(3, 1, 9), "##fg#####");
  EXPECT_EQ(screen.WhereX(), 3);
  EXPECT_EQ(screen.WhereY(), 2);
}

TEST(Screen, ScrollsInsideTheWindowOnly) {
  Screen screen = Marked();
  screen.Window(3, 3, 6, 4);
  screen.SetTextAttr(0x1F);
  screen.ClrScr();
  PutText(screen, "ab\r\ncd\r\n");
  // The window scrolled once: "cd" moved up, the new line is blank in the attribute
  // current at the scroll.
  screen.SetTextAttr(0x4E);
  PutText(screen, "e\r\n");
  EXPECT_EQ(screen.RowText(3, 1, 8), "##e   ##");
  EXPECT_EQ(screen.RowText(4, 1, 8), "##    ##");
  EXPECT_EQ(screen.At(3, 3), (Cell{'e', 0x4E}));
  EXPECT_EQ(screen.At(4, 3).attr, 0x1F);  // moved up from the row above
  for (int column = 3; column <= 6; ++column) EXPECT_EQ(screen.At(column, 4), (Cell{' ', 0x4E}));
  for (int row : {1, 2, 5, 25}) EXPECT_EQ(screen.RowText(row), std::string(80, '#')) << row;
  EXPECT_EQ(screen.At(2, 3), (Cell{'#', 0x2A}));
  EXPECT_EQ(screen.At(7, 4), (Cell{'#', 0x2A}));
  EXPECT_EQ(screen.WhereY(), 2);
}

TEST(Screen, FullWidthWindowsScrollTheirRowsOnly) {
  for (const auto& [top, bottom] : {std::pair{8, 24}, std::pair{25, 25}, std::pair{1, 25}}) {
    SCOPED_TRACE(std::to_string(top) + ".." + std::to_string(bottom));
    Screen screen = Marked();
    screen.Window(1, top, 80, bottom);
    screen.GotoXY(1, bottom - top + 1);
    PutText(screen, "last\r\n");
    if (bottom > top) {
      EXPECT_EQ(screen.RowText(bottom - 1, 1, 6), "last##");
    }
    EXPECT_EQ(screen.RowText(bottom), std::string(80, ' '));
    if (top > 1) {
      EXPECT_EQ(screen.RowText(top - 1), std::string(80, '#'));
    }
    if (bottom < 25) {
      EXPECT_EQ(screen.RowText(bottom + 1), std::string(80, '#'));
    }
  }
}

TEST(Screen, ManyScrollsOfTheWholeScreenKeepTheRowsInOrder) {
  Screen screen;
  const auto label = [](int line) {
    std::string text(1, 'L');
    text += std::to_string(line);
    return text;
  };
  for (int line = 1; line <= 30; ++line) PutText(screen, label(line) + "\r\n");
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(screen.RowText(row, 1, 4), (label(row + 6) + "  ").substr(0, 4)) << row;
  }
  EXPECT_EQ(screen.RowText(25), std::string(80, ' '));
  const ScreenImage image = screen.Image();
  EXPECT_EQ(image[0], 'L');
  EXPECT_EQ(image[2], '7');
  Screen copy;
  copy.PutImage(image);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(copy.RowText(row), screen.RowText(row)) << row;
}

TEST(Screen, WritingTheLastCellOfTheFullScreenScrolls) {
  Screen screen;
  screen.GotoXY(80, 25);
  screen.Put('Z');
  EXPECT_EQ(screen.At(80, 24).ch, 'Z');
  EXPECT_EQ(screen.At(80, 25).ch, ' ');
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 25);
}

TEST(Screen, ClrScrAndClrEolStayInTheWindowAndUseTheCurrentAttribute) {
  Screen screen = Marked();
  screen.Window(5, 5, 10, 6);
  screen.SetTextAttr(0x1E);
  screen.GotoXY(3, 2);
  screen.ClrEol();
  EXPECT_EQ(screen.RowText(6, 1, 12), "######    ##");
  EXPECT_EQ(screen.RowText(5, 1, 12), std::string(12, '#'));
  EXPECT_EQ(screen.At(7, 6), (Cell{' ', 0x1E}));
  EXPECT_EQ(screen.At(6, 6), (Cell{'#', 0x2A}));
  EXPECT_EQ(screen.WhereX(), 3);  // ClrEol leaves the cursor

  screen.GotoXY(4, 2);
  screen.SetTextAttr(0x30);
  screen.ClrScr();
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 1);
  EXPECT_EQ(screen.RowText(5, 1, 12), "####      ##");
  EXPECT_EQ(screen.RowText(6, 1, 12), "####      ##");
  EXPECT_EQ(screen.At(5, 5), (Cell{' ', 0x30}));
  EXPECT_EQ(screen.RowText(4), std::string(80, '#'));
  EXPECT_EQ(screen.RowText(7), std::string(80, '#'));
}

TEST(Screen, ControlCharacters) {
  Screen screen;
  screen.Window(11, 1, 30, 5);
  screen.GotoXY(5, 2);
  screen.Put(7);  // bell: nothing on the screen, cursor stays
  EXPECT_EQ(screen.WhereX(), 5);
  EXPECT_EQ(screen.At(15, 2).ch, ' ');
  screen.Put(8);
  EXPECT_EQ(screen.WhereX(), 4);
  screen.Put(10);  // line feed keeps the column
  EXPECT_EQ(screen.WhereX(), 4);
  EXPECT_EQ(screen.WhereY(), 3);
  screen.Put(13);
  EXPECT_EQ(screen.WhereX(), 1);
  screen.Put(8);  // at column 1 backspace stays
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 3);
  screen.LineEnd();
  EXPECT_EQ(screen.WhereY(), 4);
  // Bytes 0 and the other control codes are glyphs.
  screen.Put(0);
  screen.Put(1);
  screen.Put(27);
  EXPECT_EQ(screen.At(11, 4).ch, 0);
  EXPECT_EQ(screen.At(12, 4).ch, 1);
  EXPECT_EQ(screen.At(13, 4).ch, 27);
}

TEST(Screen, TextColorAndBackgroundMakeTheAttribute) {
  // Each case: the text colour and the background; the attribute they make.
  const testsupport::TestCase<std::pair<int, int>, int> cases[] = {
      {{4, 0}, 0x04},  {{15, 1}, 0x1F}, {{3, 1}, 0x13},  {{28, 0}, 0x8C},  // blinking light red
      {{16, 0}, 0x80}, {{31, 7}, 0xFF}, {{14, 9}, 0x1E},                   // background 0-7 only
      {{11, 1}, 0x1B},
  };
  testsupport::ForEachCase(cases, [](const std::pair<int, int>& colours, int attr) {
    const auto [fg, bg] = colours;
    Screen screen;
    screen.TextBackground(bg);
    screen.TextColor(fg);
    EXPECT_EQ(screen.TextAttr(), attr);
    // The other order gives the same attribute.
    Screen other;
    other.TextColor(fg);
    other.TextBackground(bg);
    EXPECT_EQ(other.TextAttr(), attr);
  });
  // A later non-blinking colour ends the blink; the background stays.
  Screen screen;
  screen.TextBackground(1);
  screen.TextColor(28);
  screen.TextColor(14);
  EXPECT_EQ(screen.TextAttr(), 0x1E);
  screen.Put('x');
  EXPECT_EQ(screen.At(1, 1), (Cell{'x', 0x1E}));
}

TEST(Screen, ImageRoundTrip) {
  ScreenImage image{};
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  Screen screen;
  screen.Window(4, 8, 77, 24);
  screen.GotoXY(3, 2);
  screen.PutImage(image);
  EXPECT_EQ(screen.Image(), image);
  // Cell (column, row) is bytes 2 * ((row - 1) * 80 + column - 1) and the one after.
  EXPECT_EQ(screen.At(1, 1), (Cell{image[0], image[1]}));
  EXPECT_EQ(screen.At(3, 2), (Cell{image[2 * 82], image[2 * 82 + 1]}));
  EXPECT_EQ(screen.At(80, 25), (Cell{image[3998], image[3999]}));
  // The window and the cursor are the program's, not the image's.
  EXPECT_EQ(screen.WindowLeft(), 4);
  EXPECT_EQ(screen.WhereX(), 3);
  EXPECT_EQ(screen.WhereY(), 2);
}

// Deferred cells must read back as the cells kept at every write: the same operations
// on both, compared now and then, over long scrolling runs (where the journal is cut)
// and window work (where it must not be).
TEST(Screen, DeferredCellsReadAsKeptOnes) {
  struct Mix {
    const char* name;
    int lineWeight;    // a line of text and its line end, scrolling
    int windowWeight;  // a window change
    int placeWeight;   // cursor moves, clearing, short texts, controls
    int steps;
    int lookEvery;  // steps between looks at a copy (the journal goes on)
    int playEvery;  // steps between reads of the screen itself (its journal is played)
  };
  for (const Mix& mix :
       {Mix{"lines", 20, 0, 0, 3000, 1, 1499}, Mix{"windows", 3, 2, 6, 6000, 11, 97},
        Mix{"mixed", 8, 1, 4, 6000, 5, 1009}}) {
    SCOPED_TRACE(mix.name);
    std::minstd_rand random(12345);
    auto pick = [&](int from, int to) {
      return std::uniform_int_distribution<int>(from, to)(random);
    };
    Screen kept = Marked();
    Screen deferred = Marked();
    deferred.DeferCells(true);
    auto both = [&](auto op) {
      op(kept);
      op(deferred);
    };
    for (int step = 0; step < mix.steps; ++step) {
      const int roll = pick(1, mix.lineWeight + mix.windowWeight + mix.placeWeight);
      if (step % mix.lookEvery == 0) {
        const Screen look = deferred;
        ASSERT_EQ(look.Image(), kept.Image()) << "step " << step;
      }
      if (step % mix.playEvery == 0) {
        ASSERT_EQ(deferred.Image(), kept.Image()) << "step " << step;
      }
      if (roll <= mix.lineWeight) {
        std::string line(static_cast<std::size_t>(pick(0, 120)), 'a');
        for (char& c : line) c = static_cast<char>(pick(32, 255));
        const int colour = pick(0, 31);
        both([&](Screen& s) {
          s.TextColor(colour);
          s.PutText(line);
          s.LineEnd();
        });
        continue;
      }
      const int x1 = pick(1, 80), y1 = pick(1, 25);
      if (roll <= mix.lineWeight + mix.windowWeight) {
        const bool full = pick(0, 1) == 0;
        const int x2 = full ? 80 : pick(x1, 80), y2 = full ? 25 : pick(y1, 25);
        both([&](Screen& s) { s.Window(full ? 1 : x1, full ? 1 : y1, x2, y2); });
        continue;
      }
      const int kind = pick(0, 6);
      const std::string bytes = {static_cast<char>(pick(0, 255)), '\b', '\r', '\a', 'z'};
      both([&](Screen& s) {
        s.TextBackground(kind);
        switch (kind) {
          case 0:
            s.ClrScr();
            break;
          case 1:
            s.ClrEol();
            break;
          case 2:
            s.PutImage(Marked().Image());
            break;
          case 3:
            s.Put(static_cast<std::uint8_t>(bytes[0]));
            break;
          case 4:
            s.PutText(bytes);
            break;
          default:
            s.GotoXY(x1, y1);
            break;
        }
      });
      ASSERT_EQ(deferred.WhereX(), kept.WhereX()) << "step " << step;
      ASSERT_EQ(deferred.WhereY(), kept.WhereY()) << "step " << step;
    }
    EXPECT_EQ(deferred.Image(), kept.Image());
    EXPECT_EQ(deferred.RowText(25), kept.RowText(25));
  }
}

// Long runs of glyphs are scanned several bytes at a time: controls at every place in
// such a run, and the bytes around them, act as they do one at a time.
TEST(Screen, TextAtOnceActsAsByteByByte) {
  std::minstd_rand random(2024);
  const std::string nearControls = {'\a',   '\b',   '\n',   '\r',   '\x0e', '\x0d', '\x06',
                                    '\x00', '\x7f', '\x80', '\xff', '\x0c', '\x09'};
  for (int round = 0; round < 400; ++round) {
    std::string text(static_cast<std::size_t>(round % 170), 'x');
    for (char& c : text) {
      const bool special = std::uniform_int_distribution<int>(0, 9)(random) == 0;
      c = special ? nearControls[static_cast<std::size_t>(std::uniform_int_distribution<int>(
                        0, static_cast<int>(nearControls.size()) - 1)(random))]
                  : static_cast<char>(std::uniform_int_distribution<int>(14, 255)(random));
    }
    for (const bool window : {false, true}) {
      Screen whole = Marked();
      Screen single = Marked();
      if (window) {
        whole.Window(7, 3, 40, 9);
        single.Window(7, 3, 40, 9);
      }
      whole.PutText(text);
      PutText(single, text);
      ASSERT_EQ(whole.Image(), single.Image()) << "round " << round;
      ASSERT_EQ(whole.WhereX(), single.WhereX()) << "round " << round;
      ASSERT_EQ(whole.WhereY(), single.WhereY()) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace morvane::host
