#include "updates/update_task.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace velunor::updates {
namespace {

constexpr std::string_view kTitleBarSuffix = "-bar";

void report_failure(const std::string& reason) {
  std::fprintf(stderr, "update check failed: %s\n", reason.c_str());
  std::fflush(stderr);
}

void notify_title_bars(host::Host& host, const std::string& version) {
  const std::string script = update_notification_script(version);
  for (const std::string& view : host.view_labels()) {
    if (view.ends_with(kTitleBarSuffix)) (void)host.run_script(view, script);
  }
}

void schedule_next_pass(app::AppHandle app) {
  // The timer fires on the event-loop thread; the pass itself goes back to
  // the task runner so the network never blocks the windows.
  app.host.schedule(kCheckInterval,
                    [app] { app.host.spawn_in_background([app] { run_update_pass(app); }); });
}

}  // namespace

std::string update_notification_script(std::string_view version) {
  const std::string literal = nlohmann::json(std::string(version))
                                  .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "window.velunorBar?.setUpdate(" + literal + ")";
}

void run_update_pass(app::AppHandle app) {
  if (!app.state.pending_update.waiting()) {
    Updater& updater = app.host.updater();
    auto found = updater.check();
    if (!found) {
      report_failure(found.error());
    } else if (*found) {
      auto installer = updater.download(**found);
      if (!installer) {
        report_failure(installer.error());
      } else {
        const std::string version = (*found)->version;
        app.state.pending_update.store({std::move(**found), std::move(*installer)});
        notify_title_bars(app.host, version);
      }
    }
  }
  schedule_next_pass(app);
}

void start_update_task(app::AppHandle app) {
  app.host.spawn_in_background([app] { run_update_pass(app); });
}

}  // namespace velunor::updates
