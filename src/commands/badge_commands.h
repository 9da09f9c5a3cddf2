#pragma once

// The unread count from the main portal page.

#include "commands/commands.h"

namespace velunor::commands {

void desktop_set_badge_command(app::AppHandle app, const CommandCall& call, CommandReply reply);

}  // namespace velunor::commands
