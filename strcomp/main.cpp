#include "host/failure.h"
#include "strcomp/driver.h"

int main(int argc, char** argv) {
  return morvane::host::RunProgram([&] { return morvane::strcomp::RunStringCompiler(argc, argv); });
}
