// R2M: converts a Renegade v10.05 board's users, message bases and file bases.
#include "convert/driver.h"
#include "host/failure.h"

int main() {
  return morvane::host::RunProgram([] { return morvane::convert::RunConverter(); });
}
