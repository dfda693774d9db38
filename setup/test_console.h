// A console for in-process tests of the installer's screens: keys from a string, the
// transcript kept in a string, the screen model open to inspection.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "host/console/console.h"
#include "host/console/display.h"
#include "host/console/key_input.h"

namespace morvane::setup::test {

class TestConsole {
 public:
  explicit TestConsole(std::string keys = {}) {
    host::Console::Install(std::make_unique<host::Console>(
        host::MakeStringDisplay(&transcript_), host::MakeStringByteSource(std::move(keys))));
  }
  // The console is replaced before the transcript it writes to goes away.
  ~TestConsole() {
    static std::string sink;
    host::Console::Install(std::make_unique<host::Console>(host::MakeStringDisplay(&sink),
                                                           host::MakeStringByteSource({})));
  }
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  host::Console& Con() { return host::Console::Get(); }
  host::Screen& Screen() { return host::Console::Get().Model(); }
  const std::string& Transcript() const { return transcript_; }

 private:
  std::string transcript_;
};

}  // namespace morvane::setup::test
