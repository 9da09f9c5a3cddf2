#pragma once

// The update commands of the title bars: install the waiting update, or ask
// which version waits.

#include "commands/commands.h"

namespace velunor::commands {

// Once the portal pages agree to be left, takes the waiting update out and
// installs it; the process ends on success. Fails with "no update
// downloaded", "the user stayed on a page" or the updater's text.
void install_update_command(app::AppHandle app, const CommandCall& call, CommandReply reply);

// The waiting update's version, or null.
void pending_update_command(app::AppHandle app, const CommandCall& call, CommandReply reply);

}  // namespace velunor::commands
