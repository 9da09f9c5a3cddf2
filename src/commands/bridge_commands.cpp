#include "commands/bridge_commands.h"

#include "bridge/page_bridge.h"
#include "commands/caller_rule.h"
#include "commands/command_table.h"

namespace velunor::commands {

void desktop_ready_command(app::AppHandle app, const CommandCall& call, CommandReply reply) {
  if (is_main_page(call.caller.view_label)) bridge::desktop_ready(app, call.caller.document);
  reply(null_answer());
}

}  // namespace velunor::commands
