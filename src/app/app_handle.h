#pragma once

#include "host/host.h"

namespace velunor::app {

// What every handler receives: the host, through which windows and views are
// found by label.
struct AppHandle {
  host::Host& host;
};

}  // namespace velunor::app
