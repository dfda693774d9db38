/*
 * Routes the process's console through strings; the display writes straight into transcript_, so
 * replacing the console keeps earlier output.
 */
#include "testsupport/string_console.h"

#include <memory>
#include <utility>

#include "host/console/display.h"
#include "host/console/key_input.h"

namespace morvane::testsupport {

StringConsole::StringConsole(std::string keys) { UseKeys(std::move(keys)); }

StringConsole::~StringConsole() {
  // Static, so it outlives this object and the console left installed has somewhere to write.
  static std::string discarded;
  host::Console::Install(std::make_unique<host::Console>(host::MakeStringDisplay(&discarded),
                                                         host::MakeStringByteSource("")));
}

void StringConsole::UseKeys(std::string keys) {
  auto console = std::make_unique<host::Console>(host::MakeStringDisplay(&transcript_),
                                                 host::MakeStringByteSource(std::move(keys)));
  // Taken before the move, which empties console.
  console_ = console.get();
  host::Console::Install(std::move(console));
}

}  // namespace morvane::testsupport
