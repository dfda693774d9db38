/*
 * Paints two full-screen text images cell by cell and hands them out as shared constants. A
 * builder starts from blanks in one colour, then bands, a box and text go on top, later writes
 * replacing earlier ones. Each write ends in one routine that turns a column and row into a byte
 * offset.
 */
#include "setup/screens.h"

#include <cstdint>
#include <string>

namespace morvane::setup {

namespace {

constexpr std::uint8_t kWhiteOnBlue = 0x1F;
constexpr std::uint8_t kWhiteOnBlack = 0x0F;

// Single-line box characters of the PC character set.
constexpr std::uint8_t kTopLeft = 218, kHorizontal = 196, kTopRight = 191, kVertical = 179,
                       kBottomLeft = 192, kBottomRight = 217;

class ImageBuilder {
 public:
  explicit ImageBuilder(std::uint8_t attr) {
    for (int row = 1; row <= host::kScreenRows; ++row)
      Fill(1, host::kScreenColumns, row, ' ', attr);
  }

  void Put(int column, int row, std::uint8_t ch, std::uint8_t attr) {
    // Columns and rows count from 1 and must lie on the screen. With 80 columns, column 3 of row 7
    // is cell 6 * 80 + 2 = 482, so its character is byte 964 and its attribute byte 965.
    const auto at = static_cast<std::size_t>(2 * ((row - 1) * host::kScreenColumns + column - 1));
    image_[at] = ch;
    image_[at + 1] = attr;
  }
  void Fill(int from, int to, int row, std::uint8_t ch, std::uint8_t attr) {
    for (int column = from; column <= to; ++column) Put(column, row, ch, attr);
  }
  void Text(int column, int row, std::string_view text, std::uint8_t attr) {
    // The text has to end by the last column, because the cell after that is the first one of the
    // next row.
    for (char c : text) Put(column++, row, static_cast<std::uint8_t>(c), attr);
  }
  // A single-line box; the inside is blank in `inside`.
  void Box(int left, int top, int right, int bottom, std::uint8_t attr, std::uint8_t inside) {
    Put(left, top, kTopLeft, attr);
    Fill(left + 1, right - 1, top, kHorizontal, attr);
    Put(right, top, kTopRight, attr);
    for (int row = top + 1; row < bottom; ++row) {
      Put(left, row, kVertical, attr);
      Fill(left + 1, right - 1, row, ' ', inside);
      Put(right, row, kVertical, attr);
    }
    Put(left, bottom, kBottomLeft, attr);
    Fill(left + 1, right - 1, bottom, kHorizontal, attr);
    Put(right, bottom, kBottomRight, attr);
  }
  const host::ScreenImage& Image() const { return image_; }

 private:
  host::ScreenImage image_{};
};

host::ScreenImage BuildFrame() {
  ImageBuilder b(kWhiteOnBlue);
  b.Fill(1, host::kScreenColumns, 3, ' ', kWhiteOnBlack);
  b.Fill(1, host::kScreenColumns, 5, ' ', kWhiteOnBlack);
  b.Box(3, 7, 78, 25, kWhiteOnBlue, kWhiteOnBlack);
  return b.Image();
}

host::ScreenImage BuildCongratulations() {
  constexpr int kLeft = 10, kTop = 8, kRight = 68, kBottom = 16;
  constexpr int kTextColumn = 16;
  constexpr int kTextWidth = 46;  // the widest line of the message
  ImageBuilder b(kWhiteOnBlack);
  // The box goes first: painting it blanks its inside, which would wipe out the text.
  b.Box(kLeft, kTop, kRight, kBottom, kWhiteOnBlue, kWhiteOnBlue);
  b.Text(kTextColumn, 9, "Congratulations, your installation is complete!", kWhiteOnBlue);
  b.Text(kTextColumn, 11, "Morvane will now boot up in local mode (no com", kWhiteOnBlue);
  b.Text(kTextColumn, 12, "activity).  To log on locally, just press  the", kWhiteOnBlue);
  b.Text(kTextColumn, 13, "spacebar and type \"F\".  Enter \"1\" as your user", kWhiteOnBlue);
  b.Text(kTextColumn, 14, "number.", kWhiteOnBlue);
  // The 30 characters of the signature start at 16 + 46 - 30 = 32 and so end in column 61.
  b.Text(kTextColumn + kTextWidth - static_cast<int>(kSignature.size()), 15, kSignature,
         kWhiteOnBlue);
  return b.Image();
}

}  // namespace

const host::ScreenImage& FrameImage() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const host::ScreenImage image = BuildFrame();
  return image;
}

const host::ScreenImage& CongratulationsImage() {
  static const host::ScreenImage image = BuildCongratulations();
  return image;
}

}  // namespace morvane::setup
