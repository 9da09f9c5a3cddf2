#pragma once

// The pop-out command: any portal page may open a dashboard path in a window
// of its own.

#include "commands/commands.h"

namespace velunor::commands {

// Answers when the window is open, from a task of the host's task runner.
void desktop_open_window_command(app::AppHandle app, const CommandCall& call, CommandReply reply);

}  // namespace velunor::commands
