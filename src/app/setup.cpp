#include "app/setup.h"

#include "app/phone_links.h"
#include "app/tray.h"
#include "popouts/popout_windows.h"
#include "shell/window_shell.h"
#include "toast/notification_window.h"
#include "toast/web_notices.h"
#include "updates/update_task.h"

namespace velunor::app {

Status setup(AppHandle app) {
  // "Afsluiten" from the desktop entry's menu, with no instance to end.
  if (quit_requested(app.host.arguments())) {
    app.host.exit(0);
    return {};
  }
  if (auto main_window = shell::build_portal_window(app, std::string(shell::kMainWindow), {});
      !main_window) {
    return main_window;
  }
  popouts::load_popouts(app);
  if (auto notifications = toast::create_notification_window(app); !notifications) {
    return notifications;
  }
  toast::present_web_notifications(app);
  if (auto tray = build_tray(app); !tray) return tray;
  updates::start_update_task(app);
  dial_from_args(app, app.host.arguments());
  return {};
}

}  // namespace velunor::app
