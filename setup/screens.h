// The installer's two full-screen images, each 80 by 25 cells of a character byte and
// an attribute byte, built from their layout rather than kept as 4000 literal bytes.
#pragma once

#include <string_view>

#include "host/console/screen.h"

namespace morvane::setup {

// The signature line at the foot of the congratulations box, right-aligned.
inline constexpr std::string_view kSignature = "- The Morvane development team";

// Blue bands at the top around the title's black rows, and a box filling rows 7 to 25
// whose inside (columns 4-77, rows 8-24) is the window of the introduction.
const host::ScreenImage& FrameImage();
// Black, with a blue box (columns 10-68, rows 8-16) telling the sysop how to log on.
const host::ScreenImage& CongratulationsImage();

}  // namespace morvane::setup
