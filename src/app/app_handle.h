#pragma once

#include "app/shared_state.h"
#include "host/host.h"

namespace velunor::app {

// What every handler receives: the host, through which windows and views are
// found by label, and the shared state objects.
struct AppHandle {
  host::Host& host;
  SharedState& state;
};

}  // namespace velunor::app
