#include "flagutil/mass_update.h"
#include "host/failure.h"

int main() {
  return morvane::host::RunProgram([] { return morvane::flagutil::RunMassUpdateUtility(); });
}
