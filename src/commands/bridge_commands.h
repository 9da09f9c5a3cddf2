#pragma once

// The main portal page's readiness command.

#include "commands/commands.h"

namespace velunor::commands {

void desktop_ready_command(app::AppHandle app, const CommandCall& call, CommandReply reply);

}  // namespace velunor::commands
