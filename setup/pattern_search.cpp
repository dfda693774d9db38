#include "setup/pattern_search.h"

#include "host/failure.h"

namespace morvane::setup {

namespace {

constexpr int kNoMoreFiles = 18;

// Whether a search's error says only that nothing (more) matches: any other error is a
// listing that failed, and passing over what it would have found would lose files.
bool Answer(int error, std::string_view pattern) {
  if (error == 0) return true;
  if (error == kNoMoreFiles || host::IsNotThere(error)) return false;
  throw host::RunTimeError(error, "find " + std::string(pattern), std::string(pattern));
}

}  // namespace

void PatternSearch::Start(std::string_view pattern) {
  pattern_ = pattern;
  found_ = Answer(find_.First(pattern, host::attr::kAnyFile), pattern_);
}

void PatternSearch::Continue() { found_ = Answer(find_.Next(), pattern_); }

}  // namespace morvane::setup
