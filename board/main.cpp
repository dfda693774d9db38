// morvane: the board tool, a Linux program over the host layer like the four others.
#include "board/driver.h"
#include "host/tool_io.h"

int main(int argc, char** argv) {
  return morvane::host::RunHostTool([&] { return morvane::board::RunBoardTool(argc, argv); },
                                    morvane::board::kFailureReport);
}
