#include "app/setup.h"

#include "app/phone_links.h"
#include "shell/window_shell.h"

namespace velunor::app {

Status setup(AppHandle app) {
  if (auto main_window = shell::build_portal_window(app, std::string(shell::kMainWindow), {});
      !main_window) {
    return main_window;
  }
  dial_from_args(app, app.host.arguments());
  return {};
}

}  // namespace velunor::app
