/*
 * Checks both images against layouts written out by hand. Small helpers read a cell, a run of
 * characters or a row of attributes through 1-based coordinates, so that whole rows can be
 * compared as strings. The frame is compared row by row; the congratulations screen has its
 * colours checked cell by cell, then its border and message.
 */
#include "setup/screens.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane::setup {
namespace {

struct Cell {
  std::uint8_t ch;
  std::uint8_t attr;
};
Cell At(const host::ScreenImage& image, int column, int row) {
  // The width is a literal 80, and the colours and box characters below are repeated too, so a
  // changed layout fails here instead of moving the expectation along with it.
  const auto at = static_cast<std::size_t>(2 * ((row - 1) * 80 + column - 1));
  return {image[at], image[at + 1]};
}
std::string Text(const host::ScreenImage& image, int row, int from, int to) {
  std::string text;
  for (int c = from; c <= to; ++c) text.push_back(static_cast<char>(At(image, c, row).ch));
  return text;
}

constexpr std::uint8_t kWhiteOnBlue = 0x1F, kWhiteOnBlack = 0x0F;
constexpr std::uint8_t kTopLeft = 218, kLine = 196, kTopRight = 191, kSide = 179, kBottomLeft = 192,
                       kBottomRight = 217;

// Each row's 80 characters and 80 attributes.
std::string Attributes(const host::ScreenImage& image, int row) {
  std::string attrs;
  for (int c = 1; c <= 80; ++c) attrs.push_back(static_cast<char>(At(image, c, row).attr));
  return attrs;
}

TEST(FrameImage, BandsBoxAndInside) {
  const std::string blanks(80, ' ');
  const std::string blue(80, '\x1F'), black(80, '\x0F');
  // Two margin columns, a corner, 74 line characters, a corner and two margin columns make up the
  // 80.
  const std::string top = "  \xDA" + std::string(74, '\xC4') + "\xBF  ";
  const std::string side = "  \xB3" + std::string(74, ' ') + "\xB3  ";
  const std::string bottom = "  \xC0" + std::string(74, '\xC4') + "\xD9  ";
  // The box's sides in columns 3 and 78 keep the blue of the border; only columns 4 to 77 are
  // black.
  const std::string inside =
      std::string(3, '\x1F') + std::string(74, '\x0F') + std::string(3, '\x1F');
  struct Rows {
    int first, last;
    // These are references, so the strings they are bound to must outlive the table; the locals
    // above do.
    const std::string &text, &attrs;
  };
  // The ranges run from row 1 to row 25 without a gap, so each cell of the frame is compared.
  const Rows rows[] = {
      {1, 2, blanks, blue}, {3, 3, blanks, black}, {4, 4, blanks, blue},  {5, 5, blanks, black},
      {6, 6, blanks, blue}, {7, 7, top, blue},     {8, 24, side, inside}, {25, 25, bottom, blue},
  };
  const host::ScreenImage& image = FrameImage();
  for (const Rows& r : rows) {
    for (int row = r.first; row <= r.last; ++row) {
      EXPECT_EQ(Text(image, row, 1, 80), r.text) << "row " << row;
      EXPECT_EQ(Attributes(image, row), r.attrs) << "row " << row;
    }
  }
}

TEST(CongratulationsImage, BlueBoxWithTheMessage) {
  const host::ScreenImage& image = CongratulationsImage();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool inBox = row >= 8 && row <= 16 && column >= 10 && column <= 68;
      // A fatal assertion stops at the first wrong cell, where a misplaced box could otherwise
      // report hundreds.
      ASSERT_EQ(At(image, column, row).attr, inBox ? kWhiteOnBlue : kWhiteOnBlack)
          << "column " << column << " row " << row;
      if (!inBox) {
        ASSERT_EQ(At(image, column, row).ch, ' ') << "column " << column << " row " << row;
      }
    }
  }
  EXPECT_EQ(At(image, 10, 8).ch, kTopLeft);
  EXPECT_EQ(At(image, 68, 8).ch, kTopRight);
  EXPECT_EQ(At(image, 10, 16).ch, kBottomLeft);
  EXPECT_EQ(At(image, 68, 16).ch, kBottomRight);
  // Between the corners in columns 10 and 68 lie columns 11 to 67, which is 57 cells.
  EXPECT_EQ(Text(image, 8, 11, 67), std::string(57, static_cast<char>(kLine)));
  EXPECT_EQ(Text(image, 16, 11, 67), std::string(57, static_cast<char>(kLine)));
  for (int row = 9; row <= 15; ++row) {
    EXPECT_EQ(At(image, 10, row).ch, kSide) << "row " << row;
    EXPECT_EQ(At(image, 68, row).ch, kSide) << "row " << row;
    EXPECT_EQ(Text(image, row, 11, 15), "     ") << "the message starts at column 16";
  }
  // The 47 characters of this line and 5 blanks fill columns 16 to 67, up to the box's right side.
  EXPECT_EQ(Text(image, 9, 16, 67), "Congratulations, your installation is complete!     ");
  EXPECT_EQ(Text(image, 10, 11, 67), std::string(57, ' '));
  EXPECT_EQ(Text(image, 11, 16, 61), "Morvane will now boot up in local mode (no com");
  EXPECT_EQ(Text(image, 12, 16, 61), "activity).  To log on locally, just press  the");
  EXPECT_EQ(Text(image, 13, 16, 61), "spacebar and type \"F\".  Enter \"1\" as your user");
  EXPECT_EQ(Text(image, 14, 16, 67), "number." + std::string(45, ' '));
  // The signature ends where the longest message lines end.
  EXPECT_EQ(Text(image, 15, 16, 61), "                - The Morvane development team");
  EXPECT_EQ(Text(image, 15, 62, 67), "      ");
}

}  // namespace
}  // namespace morvane::setup
