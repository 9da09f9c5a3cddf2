#pragma once

// The rule for commands that act only for the main window's portal page:
// from any other view they do nothing and still answer null.

#include <string_view>

#include "shell/window_shell.h"

namespace velunor::commands {

inline bool is_main_page(std::string_view view_label) {
  return view_label == shell::page_view(shell::kMainWindow);
}

}  // namespace velunor::commands
