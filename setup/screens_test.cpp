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

TEST(FrameImage, BandsBoxAndInside) {
  const host::ScreenImage& image = FrameImage();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      std::uint8_t ch = ' ';
      std::uint8_t attr = kWhiteOnBlue;
      if (row == 3 || row == 5) attr = kWhiteOnBlack;
      const bool inBox = row >= 7 && column >= 3 && column <= 78;
      if (inBox) {
        const bool top = row == 7, bottom = row == 25;
        const bool left = column == 3, right = column == 78;
        if (top)
          ch = left ? kTopLeft : right ? kTopRight : kLine;
        else if (bottom)
          ch = left ? kBottomLeft : right ? kBottomRight : kLine;
        else if (left || right)
          ch = kSide;
        else
          attr = kWhiteOnBlack;
      }
      const Cell cell = At(image, column, row);
      ASSERT_EQ(cell.ch, ch) << "column " << column << " row " << row;
      ASSERT_EQ(cell.attr, attr) << "column " << column << " row " << row;
    }
  }
}

TEST(CongratulationsImage, BlueBoxWithTheMessage) {
  const host::ScreenImage& image = CongratulationsImage();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool inBox = row >= 8 && row <= 16 && column >= 10 && column <= 68;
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
  EXPECT_EQ(Text(image, 8, 11, 67), std::string(57, static_cast<char>(kLine)));
  EXPECT_EQ(Text(image, 16, 11, 67), std::string(57, static_cast<char>(kLine)));
  for (int row = 9; row <= 15; ++row) {
    EXPECT_EQ(At(image, 10, row).ch, kSide) << "row " << row;
    EXPECT_EQ(At(image, 68, row).ch, kSide) << "row " << row;
    EXPECT_EQ(Text(image, row, 11, 15), "     ") << "the message starts at column 16";
  }
  EXPECT_EQ(Text(image, 9, 16, 67), "Congratulations, your installation is complete!     ");
  EXPECT_EQ(Text(image, 10, 11, 67), std::string(57, ' '));
  EXPECT_EQ(Text(image, 11, 16, 61), "Morvane will now boot up in local mode (no com");
  EXPECT_EQ(Text(image, 12, 16, 61), "activity).  To log on locally, just press  the");
  EXPECT_EQ(Text(image, 13, 16, 61), "spacebar and type \"F\".  Enter \"1\" as your user");
  EXPECT_EQ(Text(image, 14, 16, 67), "number." + std::string(45, ' '));
  // The signature ends where the longest message lines end.
  const std::string signature(kSignature);
  EXPECT_EQ(Text(image, 15, 16, 61), std::string(46 - signature.size(), ' ') + signature);
  EXPECT_EQ(Text(image, 15, 62, 67), "      ");
}

}  // namespace
}  // namespace morvane::setup
