// A clock for tests, in place of the system's.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "host/clock.h"

namespace morvane::testsupport {

// A clock for tests: the dates it is given, one per call, the last one again once
// they are used up.
class FixedClock final : public host::Clock {
 public:
  explicit FixedClock(host::DosDate date) : dates_{date} {}
  FixedClock(std::initializer_list<host::DosDate> dates) : dates_(dates) {}
  host::DosDate Today() const override {
    const host::DosDate date = dates_[next_];
    if (next_ + 1 < dates_.size()) ++next_;
    ++calls_;
    return date;
  }
  int Calls() const { return calls_; }

 private:
  std::vector<host::DosDate> dates_;
  mutable std::size_t next_ = 0;
  mutable int calls_ = 0;
};

}  // namespace morvane::testsupport
