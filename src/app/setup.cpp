#include "app/setup.h"

#include "shell/window_shell.h"

namespace velunor::app {

Status setup(AppHandle app) {
  if (auto main_window = shell::build_portal_window(app, std::string(shell::kMainWindow), {});
      !main_window) {
    return main_window;
  }
  return {};
}

}  // namespace velunor::app
