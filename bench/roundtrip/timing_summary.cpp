#include "timing_summary.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velunor::bench {
namespace {

constexpr double kMaxAddedPercent = 10;
constexpr double kMaxMedianMs = 0.5;

// Nearest rank: the smallest timing with at least `fraction` of the calls at
// or below it.
double percentile(const std::vector<double>& sorted, double fraction) {
  const auto rank =
      static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

double median(const std::vector<double>& sorted) {
  const std::size_t middle = sorted.size() / 2;
  if (sorted.size() % 2 == 1) return sorted[middle];
  return (sorted[middle - 1] + sorted[middle]) / 2;
}

double smallest_step(const std::vector<double>& sorted) {
  double step = 0;
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const double gap = sorted[i] - sorted[i - 1];
    // Below a nanosecond is floating-point noise of equal readings.
    if (gap > 1e-6 && (step == 0 || gap < step)) step = gap;
  }
  return step;
}

double added_percent(double with, double without) {
  return without > 0 ? (with / without - 1) * 100 : 0.0;
}

const char* verdict(bool holds) {
  return holds ? "holds" : "MISSED";
}

}  // namespace

TimingSummary summarise(std::vector<double> timings_ms) {
  TimingSummary summary;
  summary.calls = timings_ms.size();
  if (timings_ms.empty()) return summary;
  std::sort(timings_ms.begin(), timings_ms.end());
  summary.median_ms = median(timings_ms);
  summary.p99_ms = percentile(timings_ms, 0.99);
  summary.mean_ms = std::accumulate(timings_ms.begin(), timings_ms.end(), 0.0) /
                    static_cast<double>(timings_ms.size());
  summary.clock_step_ms = smallest_step(timings_ms);
  return summary;
}

void print_report(std::FILE* out, const RoundTripReport& report) {
  const auto row = [out](const char* name, const TimingSummary& s) {
    std::fprintf(out, "  %-44s %7zu %9.4f %9.4f %9.4f\n", name, s.calls, s.median_ms, s.p99_ms,
                 s.mean_ms);
  };
  std::fprintf(out,
               "Round trip of one call from the title bar page, in ms (%d blocks per side, %d "
               "warm-up calls)\n\n",
               report.blocks, report.warmup);
  std::fprintf(out, "%-46s %7s %9s %9s %9s\n", "host clock, call arrival to next arrival", "calls",
               "median", "p99", "mean");
  row("invoke (check + dispatch)", report.invoke.host);
  row("bare channel", report.bare.host);
  std::fprintf(out, "page clock (steps of %.4f ms), call to settled\n",
               std::max(report.invoke.page.clock_step_ms, report.bare.page.clock_step_ms));
  row("invoke (check + dispatch)", report.invoke.page);
  row("bare channel", report.bare.page);

  const double median_added =
      added_percent(report.invoke.host.median_ms, report.bare.host.median_ms);
  std::fprintf(out,
               "\ncheck + dispatch add (host clock): median %+.1f %% (ratio %.3f), p99 %+.1f %%, "
               "mean %+.1f %%\n",
               median_added, report.invoke.host.median_ms / report.bare.host.median_ms,
               added_percent(report.invoke.host.p99_ms, report.bare.host.p99_ms),
               added_percent(report.invoke.host.mean_ms, report.bare.host.mean_ms));
  std::fprintf(out, "check + dispatch add (page clock): mean %+.1f %%\n",
               added_percent(report.invoke.page.mean_ms, report.bare.page.mean_ms));

  std::fprintf(out, "\n%-44s %12s\n", "target", "measured");
  std::fprintf(out, "%-44s %+10.1f %%  %s\n", "check + dispatch add under 10 % (median)",
               median_added, verdict(median_added < kMaxAddedPercent));
  std::fprintf(out, "%-44s %9.4f ms  %s\n", "invoke median under 0.5 ms",
               report.invoke.host.median_ms, verdict(report.invoke.host.median_ms < kMaxMedianMs));
}

}  // namespace velunor::bench
