// The process's console swapped, for as long as this object lives, for one that reads
// its keys from a string and writes its transcript into one. In-process tests of code
// that draws through the console inspect the transcript and the screen model here.
#pragma once

#include <string>

#include "host/console/console.h"

namespace morvane::testsupport {

class StringConsole {
 public:
  explicit StringConsole(std::string keys = {});
  // The process's console is replaced before the transcript it writes to goes away.
  ~StringConsole();
  StringConsole(const StringConsole&) = delete;
  StringConsole& operator=(const StringConsole&) = delete;

  // The console this object installed.
  host::Console& Console() { return *console_; }
  host::Screen& Screen() { return console_->Model(); }
  const std::string& Transcript() const { return transcript_; }
  void ClearTranscript() { transcript_.clear(); }
  // A fresh console reading these keys in place of the current one; the transcript goes
  // on.
  void UseKeys(std::string keys);

 private:
  std::string transcript_;
  host::Console* console_ = nullptr;  // owned by the host layer while installed
};

}  // namespace morvane::testsupport
