#pragma once

// What a round of the bridge bench measured, how the page reports a round's
// end, and the printed figures.

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace velunor::bench {

enum class Emitter { event_loop, task_thread };

struct RoundFigures {
  Emitter emitter;
  int events;
  double delivered_ms;  // first emit to the page's report of the last event
  double emitted_ms;    // first emit to the last emit call returning
  double page_span_ms;  // the page's own first to last event
  bool in_order;        // every event arrived, event i as the i-th
};

// The page's title once a round's last event arrived:
// "bench done <round> <received> <in order: true|false> <span ms>".
struct DoneTitle {
  std::size_t round;
  int received;
  bool in_order;
  double page_span_ms;
};
std::optional<DoneTitle> parse_done_title(std::string_view title);

void print_round(std::FILE* out, const char* label, const RoundFigures& figures);
// Median, minimum and maximum events per second per emitter, beside the target.
void print_summary(std::FILE* out, const std::vector<RoundFigures>& rounds, int events);

}  // namespace velunor::bench
