#pragma once

#include <functional>

namespace velunor::host::qt {

// Turns SIGTERM and SIGINT into a call on the event-loop thread, so that a
// session logout or Ctrl+C ends the program the same way as a quit.
void on_termination_signal(std::function<void()> handler);

// The web engine installs handlers of its own when it starts; this puts ours
// back in place.
void reclaim_termination_signals();

}  // namespace velunor::host::qt
