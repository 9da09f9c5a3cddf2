#include "commands/window_commands.h"

#include "commands/arguments.h"
#include "commands/command_table.h"
#include "shell/window_shell.h"

namespace velunor::commands {
namespace {

using WindowBehaviour = void (*)(app::AppHandle, std::string_view window, std::string_view action);

void run_on_calling_window(app::AppHandle app, const CommandCall& call, const CommandReply& reply,
                           WindowBehaviour behaviour) {
  auto action = ArgumentReader(call.name, call.args).string("action");
  if (!action) {
    reply(make_error(action.error()));
    return;
  }
  behaviour(app, call.caller.window_label, *action);
  reply(null_answer());
}

}  // namespace

void portal_nav_command(app::AppHandle app, const CommandCall& call, CommandReply reply) {
  run_on_calling_window(app, call, reply, &shell::portal_nav);
}

void window_action_command(app::AppHandle app, const CommandCall& call, CommandReply reply) {
  run_on_calling_window(app, call, reply, &shell::window_action);
}

}  // namespace velunor::commands
