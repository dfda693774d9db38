#include "setup/pattern_search.h"

#include "host/failure.h"

namespace morvane::setup {

namespace {

// Whether a search's error says only that nothing (more) matches: any other error is a
// listing that failed, and passing over what it would have found would lose files.
bool Answer(const host::Status& found, std::string_view pattern) {
  if (found) return true;
  const int error = found.error();
  if (error == host::dos_error::kNoMoreFiles || host::IsNotThere(error)) return false;
  throw host::RunTimeError(error, "find " + std::string(pattern), std::string(pattern));
}

}  // namespace

void PatternSearch::Start(std::string_view pattern) {
  pattern_ = pattern;
  found_ = Answer(find_.First(pattern, host::attr::kAnyFile), pattern_);
}

void PatternSearch::Continue() { found_ = Answer(find_.Next(), pattern_); }

}  // namespace morvane::setup
