#pragma once

// The figures of one side of the bench and the report that sets the two
// sides beside each other.

#include <cstddef>
#include <cstdio>
#include <vector>

namespace velunor::bench {

struct TimingSummary {
  std::size_t calls = 0;
  double median_ms = 0;
  double p99_ms = 0;
  double mean_ms = 0;
  // The smallest step between two different timings: the page's clock is
  // coarse, and a median can be no finer than this.
  double clock_step_ms = 0;
};

TimingSummary summarise(std::vector<double> timings_ms);

// One side's figures from both clocks.
struct SideFigures {
  TimingSummary host;  // from one call's arrival at the host to the next's
  TimingSummary page;  // in the page, from the call to its promise settling
};

struct RoundTripReport {
  SideFigures invoke;  // access check and dispatch to the command handler
  SideFigures bare;    // the same endpoint answering at once
  int blocks = 0;
  int warmup = 0;
};

void print_report(std::FILE* out, const RoundTripReport& report);

}  // namespace velunor::bench
