// Where a program reads the date: through a Clock, so that a test can give it a fixed
// one (and a date that changes while the program runs) instead of the system's.
#pragma once

#include "host/dos_file.h"

namespace morvane::host {

class Clock {
 public:
  virtual ~Clock() = default;
  // The date at the moment of the call.
  virtual DosDate Today() const = 0;
};

// The system date, as DOS gives it.
class SystemClock final : public Clock {
 public:
  DosDate Today() const override { return SystemDate(); }
};

}  // namespace morvane::host
