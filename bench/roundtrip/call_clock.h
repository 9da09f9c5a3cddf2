#pragma once

// The host side's clock on the calls: when each call reaches the host. The
// page's clock steps in tenths of a millisecond, too coarse for a median of
// a few tenths; calls run back to back, so the time from one call's arrival
// to the next is one whole round trip, read to the nanosecond.

#include <chrono>
#include <cstddef>
#include <vector>

#include "common/result.h"

namespace velunor::bench {

class CallClock {
 public:
  void restart() { arrivals_.clear(); }
  void record_arrival() { arrivals_.push_back(std::chrono::steady_clock::now()); }

  // The `calls` round trips after `skipped` untimed calls: needs exactly one
  // arrival more than those, the call that closes the last round trip.
  Result<std::vector<double>> cycles_ms(std::size_t skipped, std::size_t calls) const;

 private:
  std::vector<std::chrono::steady_clock::time_point> arrivals_;
};

}  // namespace velunor::bench
