#include "call_clock.h"

#include <string>

namespace velunor::bench {

Result<std::vector<double>> CallClock::cycles_ms(std::size_t skipped, std::size_t calls) const {
  const std::size_t expected = skipped + calls + 1;
  if (arrivals_.size() != expected) {
    // Someone else called in, or calls went missing: the cycles would lie.
    return make_error("expected " + std::to_string(expected) + " calls at the host, saw " +
                      std::to_string(arrivals_.size()));
  }
  std::vector<double> cycles;
  cycles.reserve(calls);
  for (std::size_t i = skipped; i + 1 < arrivals_.size(); ++i) {
    const std::chrono::duration<double, std::milli> cycle = arrivals_[i + 1] - arrivals_[i];
    cycles.push_back(cycle.count());
  }
  return cycles;
}

}  // namespace velunor::bench
