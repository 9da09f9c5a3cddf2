#include "bridge_report.h"

#include <algorithm>
#include <sstream>
#include <string>

namespace velunor::bench {
namespace {

constexpr double kTargetEventsPerSecond = 20'000;

const char* emitter_name(Emitter emitter) {
  return emitter == Emitter::event_loop ? "event-loop thread" : "task thread";
}

double per_second(int events, double milliseconds) {
  return milliseconds > 0 ? events * 1000.0 / milliseconds : 0;
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

std::optional<DoneTitle> parse_done_title(std::string_view title) {
  std::istringstream words{std::string(title)};
  std::string bench;
  std::string done;
  std::string order;
  DoneTitle parsed{};
  if (!(words >> bench >> done >> parsed.round >> parsed.received >> order >>
        parsed.page_span_ms)) {
    return std::nullopt;
  }
  if (bench != "bench" || done != "done" || (order != "true" && order != "false")) {
    return std::nullopt;
  }
  parsed.in_order = order == "true";
  return parsed;
}

void print_round(std::FILE* out, const char* label, const RoundFigures& figures) {
  std::fprintf(out,
               "%s from the %s: %.0f events/s delivered (%.1f ms), emitting %.1f ms, "
               "page first to last %.1f ms, %s\n",
               label, emitter_name(figures.emitter),
               per_second(figures.events, figures.delivered_ms), figures.delivered_ms,
               figures.emitted_ms, figures.page_span_ms,
               figures.in_order ? "in order" : "OUT OF ORDER OR INCOMPLETE");
}

void print_summary(std::FILE* out, const std::vector<RoundFigures>& rounds, int events) {
  std::fprintf(out,
               "\ndial events to a ready main page, %d per round, first emit to the last "
               "event in the page\n",
               events);
  std::fprintf(out, "%-20s%14s%14s%14s%14s%12s\n", "emitted from", "median", "min", "max",
               "emit only", "in order");
  for (Emitter emitter : {Emitter::event_loop, Emitter::task_thread}) {
    std::vector<double> delivered;
    std::vector<double> emitted;
    bool in_order = true;
    for (const RoundFigures& round : rounds) {
      if (round.emitter != emitter) continue;
      delivered.push_back(per_second(round.events, round.delivered_ms));
      emitted.push_back(per_second(round.events, round.emitted_ms));
      in_order = in_order && round.in_order;
    }
    if (delivered.empty()) continue;
    const auto [least, most] = std::minmax_element(delivered.begin(), delivered.end());
    std::fprintf(out, "%-20s%12.0f/s%12.0f/s%12.0f/s%12.0f/s%12s\n", emitter_name(emitter),
                 median_of(delivered), *least, *most, median_of(emitted), in_order ? "yes" : "NO");
    std::fprintf(out, "%-20s  median %s the target of at least %.0f events/s\n", "",
                 median_of(delivered) >= kTargetEventsPerSecond && in_order ? "meets" : "misses",
                 kTargetEventsPerSecond);
  }
}

}  // namespace velunor::bench
