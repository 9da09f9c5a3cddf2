#include "commands/badge_commands.h"

#include "badge/badge.h"
#include "commands/caller_rule.h"
#include "commands/command_table.h"
#include "commands/records.h"

namespace velunor::commands {

void desktop_set_badge_command(app::AppHandle app, const CommandCall& call, CommandReply reply) {
  auto count = read_badge_count(ArgumentReader(call.name, call.args));
  if (!count) return reply(make_error(count.error()));
  if (is_main_page(call.caller.view_label)) badge::set_badge(app, *count);
  reply(null_answer());
}

}  // namespace velunor::commands
