#pragma once

#include <functional>

namespace velunor::host::qt {

// Turns SIGTERM and SIGINT into a call on the event-loop thread, so that a
// session logout or Ctrl+C ends the program the same way as a quit.
void on_termination_signal(std::function<void()> handler);

}  // namespace velunor::host::qt
