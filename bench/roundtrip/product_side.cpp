#include "product_side.h"

#include <optional>

#include "app/command_handler.h"
#include "app/shared_state.h"
#include "shell/window_shell.h"

namespace velunor::bench {

ProductSide::ProductSide() : state_(std::make_unique<app::SharedState>()) {}

ProductSide::~ProductSide() = default;

host::CommandHandler ProductSide::command_handler() {
  return app::make_command_handler(*state_);
}

Status ProductSide::build_main_window(host::Host& host) {
  return shell::build_portal_window(app::AppHandle{host, *state_}, std::string(shell::kMainWindow),
                                    std::nullopt);
}

std::string main_bar_startup_script() {
  return shell::bar_startup_script(shell::is_popout(shell::kMainWindow));
}

double title_bar_height() {
  return shell::BAR_HEIGHT;
}

}  // namespace velunor::bench
