#pragma once

#include "app/shared_state.h"
#include "host/host.h"

namespace velunor::app {

// The one command handler the host is given: every admitted call goes to the
// command table with the shared state.
host::CommandHandler make_command_handler(SharedState& state);

}  // namespace velunor::app
