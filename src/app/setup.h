#pragma once

#include "app/app_handle.h"
#include "common/result.h"

namespace velunor::app {

// The set-up step: runs once on the event-loop thread when the loop starts,
// and creates everything the user sees.
Status setup(AppHandle app);

}  // namespace velunor::app
