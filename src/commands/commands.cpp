#include "commands/commands.h"

#include <array>

#include "commands/badge_commands.h"
#include "commands/bridge_commands.h"
#include "commands/command_table.h"
#include "commands/popout_commands.h"
#include "commands/toast_commands.h"
#include "commands/update_commands.h"
#include "commands/window_commands.h"

namespace velunor::commands {
namespace {

struct CommandEntry {
  std::string_view name;
  CommandBody body;
};

constexpr std::array<CommandEntry, 13> kCommandTable = {{
    {"desktop_call", &desktop_call_command},
    {"desktop_notify", &desktop_notify_command},
    {"desktop_open_window", &desktop_open_window_command},
    {"desktop_ready", &desktop_ready_command},
    {"desktop_reply_result", &desktop_reply_result_command},
    {"desktop_set_badge", &desktop_set_badge_command},
    {"install_update", &install_update_command},
    {"pending_update", &pending_update_command},
    {"portal_nav", &portal_nav_command},
    {"toast_action", &toast_action_command},
    {"toast_ready", &toast_ready_command},
    {"toast_resize", &toast_resize_command},
    {"window_action", &window_action_command},
}};

}  // namespace

CommandBody find_command(std::string_view name) {
  for (const CommandEntry& entry : kCommandTable) {
    if (entry.name == name) return entry.body;
  }
  return nullptr;
}

std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  for (const CommandEntry& entry : kCommandTable) names.push_back(entry.name);
  return names;
}

void handle_command(app::AppHandle app, CommandCall call, CommandReply reply) {
  CommandBody body = find_command(call.name);
  if (body == nullptr) {
    reply(make_error("command " + call.name + " not found"));
    return;
  }
  body(app, call, std::move(reply));
}

}  // namespace velunor::commands
