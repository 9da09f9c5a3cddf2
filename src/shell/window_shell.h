#pragma once

// Portal windows: a frameless window holding a title-bar view and a page view,
// kept laid out, told its state, and the two title-bar commands.

#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "common/result.h"

namespace velunor::shell {

inline constexpr double BAR_HEIGHT = 36;
inline constexpr std::string_view kMainWindow = "main";

inline std::string bar_view(std::string_view window) {
  return std::string(window) + "-bar";
}
inline std::string page_view(std::string_view window) {
  return std::string(window) + "-page";
}
inline bool is_popout(std::string_view window) {
  return window != kMainWindow;
}

std::string bar_startup_script(bool popout);
std::string page_startup_script(std::string_view platform, bool popout);

Status build_portal_window(app::AppHandle app, const std::string& label,
                           std::optional<std::string_view> dashboard_path);
void layout_views(app::AppHandle app, std::string_view window);
void push_window_state(app::AppHandle app, std::string_view window);
void handle_window_event(app::AppHandle app, const std::string& window, host::WindowEvent& event);
// The title bar misses whatever was pushed while it loaded: tell it again.
void on_bar_loaded(app::AppHandle app, const std::string& window);
void on_page_title_changed(app::AppHandle app, const std::string& window, const std::string& title);

// Title-bar commands, acting on the calling view's window.
void portal_nav(app::AppHandle app, std::string_view window, std::string_view action);
void window_action(app::AppHandle app, std::string_view window, std::string_view action);

}  // namespace velunor::shell
