// The keys the whole-program tests of the installer pipe in.
#pragma once

namespace morvane::setup::fixtures {

// Two introduction pages, the start question, the four directory answers and the two
// closing pauses, each answered with Enter.
inline constexpr const char* kAcceptEverything = "\n\n\n\n\n\n\n\n\n";
// Where a board is there already: "Proceed? " answered with Enter, then as above.
inline constexpr const char* kProceedAndAcceptEverything = "\n\n\n\n\n\n\n\n\n\n";

}  // namespace morvane::setup::fixtures
