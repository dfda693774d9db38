#include "setup/pattern_search.h"

namespace morvane::setup {

void PatternSearch::Start(std::string_view pattern) {
  found_ = find_.First(pattern, host::attr::kAnyFile) == 0;
}

void PatternSearch::Continue() { found_ = find_.Next() == 0; }

}  // namespace morvane::setup
