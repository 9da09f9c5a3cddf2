#pragma once

// A block of sequential calls run inside a page through its
// `window.__VELUNOR_HOST__.invoke`, each timed in the page from the call to
// its promise settling.

#include <QString>
#include <functional>
#include <vector>

#include "common/result.h"

class QWebEnginePage;

namespace velunor::bench {

struct CallBlock {
  int warmup = 0;  // untimed calls first
  int calls = 0;
  QString token;  // unique per block: the page shows it as its title when done
};

using BlockDone = std::function<void(Result<std::vector<double>> timings_ms)>;

// Starts the block; `done` runs once, on the event-loop thread, with the
// per-call timings in milliseconds or the reason the block failed.
void run_call_block(QWebEnginePage& page, const CallBlock& block, BlockDone done);

}  // namespace velunor::bench
