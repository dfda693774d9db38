// The one directory search of the installer: a pattern in the current directory,
// searched with every attribute bit set, so hidden, system, read-only, volume and
// directory entries are found too. The relocation, the decline path and the checks of
// what is there already all search this way. A search that fails for any reason but
// "nothing matches" is a run-time error.
#pragma once

#include <string>
#include <string_view>

#include "host/dos_file.h"

namespace morvane::setup {

class PatternSearch {
 public:
  void Start(std::string_view pattern);
  void Continue();
  bool Found() const { return found_; }
  const std::string& Name() const { return find_.Found().name; }
  bool IsDirectory() const { return (find_.Found().attributes & host::attr::kDirectory) != 0; }

 private:
  host::DosFind find_;
  std::string pattern_;
  bool found_ = false;
};

}  // namespace morvane::setup
