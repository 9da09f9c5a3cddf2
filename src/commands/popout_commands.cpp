#include "commands/popout_commands.h"

#include "commands/arguments.h"
#include "commands/command_table.h"
#include "popouts/popout_windows.h"

namespace velunor::commands {

void desktop_open_window_command(app::AppHandle app, const CommandCall& call, CommandReply reply) {
  auto path = ArgumentReader(call.name, call.args).string("path");
  if (!path) return reply(make_error(path.error()));
  // Opening waits for the event-loop thread to build the window, so it runs
  // as a task and answers from there.
  app.host.spawn([app, path = std::move(*path), reply = std::move(reply)] {
    if (auto opened = popouts::desktop_open_window(app, path); !opened) {
      return reply(make_error(opened.error()));
    }
    reply(null_answer());
  });
}

}  // namespace velunor::commands
