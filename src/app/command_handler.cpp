#include "app/command_handler.h"

#include <utility>

#include "commands/commands.h"

namespace velunor::app {

host::CommandHandler make_command_handler(SharedState& state) {
  return [&state](host::Host& host, host::CommandRequest request, host::CommandReply reply) {
    commands::handle_command(
        AppHandle{host, state},
        commands::CommandCall{std::move(request.name),
                              std::move(request.args),
                              {std::move(request.view_label), std::move(request.window_label),
                               std::move(request.document)}},
        std::move(reply));
  };
}

}  // namespace velunor::app
