#pragma once

// The title bar's commands: both act on the window that holds the calling
// view and answer null.

#include "commands/commands.h"

namespace velunor::commands {

void portal_nav_command(app::AppHandle app, const CommandCall& call, CommandReply reply);
void window_action_command(app::AppHandle app, const CommandCall& call, CommandReply reply);

}  // namespace velunor::commands
