#include "commands/update_commands.h"

#include "commands/command_table.h"
#include "shell/page_leave.h"

namespace velunor::commands {

void install_update_command(app::AppHandle app, const CommandCall& /*call*/, CommandReply reply) {
  if (!app.state.pending_update.waiting()) return reply(make_error("no update downloaded"));
  // The program ends for the installer: pages with unsaved work ask first,
  // and when the user stays the update keeps waiting.
  shell::ask_portal_pages_to_close(app, [app, reply = std::move(reply)](bool agreed) {
    if (!agreed) return reply(make_error("the user stayed on a page"));
    // Out of the state before installing: a failed install leaves nothing
    // waiting, and the lock is never held while the installer starts.
    auto update = app.state.pending_update.take();
    if (!update) return reply(make_error("no update downloaded"));
    if (auto installed = app.host.updater().install(update->record, update->installer);
        !installed) {
      return reply(make_error(installed.error()));
    }
    app.host.exit(0);
    reply(null_answer());
  });
}

void pending_update_command(app::AppHandle app, const CommandCall& /*call*/, CommandReply reply) {
  const auto version = app.state.pending_update.version();
  reply(version ? nlohmann::json(*version) : nlohmann::json(nullptr));
}

}  // namespace velunor::commands
