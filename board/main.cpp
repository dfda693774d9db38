#include <iostream>

#include "board/driver.h"

int main(int argc, char** argv) {
  return morvane::board::RunBoardTool(argc, argv, std::cout, std::cerr);
}
