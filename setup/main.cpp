#include "host/failure.h"
#include "setup/driver.h"

int main() {
  return morvane::host::RunProgram([] { return morvane::setup::RunSetup(); });
}
