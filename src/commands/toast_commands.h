#pragma once

// The notification commands: the portal page's reports (main page only) and
// the notification page's own three.

#include "commands/commands.h"

namespace velunor::commands {

void desktop_call_command(app::AppHandle app, const CommandCall& call, CommandReply reply);
void desktop_notify_command(app::AppHandle app, const CommandCall& call, CommandReply reply);
void desktop_reply_result_command(app::AppHandle app, const CommandCall& call, CommandReply reply);
void toast_ready_command(app::AppHandle app, const CommandCall& call, CommandReply reply);
void toast_resize_command(app::AppHandle app, const CommandCall& call, CommandReply reply);
void toast_action_command(app::AppHandle app, const CommandCall& call, CommandReply reply);

}  // namespace velunor::commands
