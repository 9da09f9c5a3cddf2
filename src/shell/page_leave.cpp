#include "shell/page_leave.h"

#include <algorithm>

#include "popouts/popout_windows.h"
#include "shell/window_shell.h"

namespace velunor::shell {

std::vector<std::string> portal_page_views(const host::Host& host) {
  std::vector<std::string> windows = host.window_labels();
  std::erase_if(windows, [](const std::string& label) {
    return label != kMainWindow && !popouts::is_popout_label(label);
  });
  std::sort(windows.begin(), windows.end(), [](const std::string& a, const std::string& b) {
    if ((a == kMainWindow) != (b == kMainWindow)) return a == kMainWindow;
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  std::vector<std::string> views;
  for (const std::string& window : windows) views.push_back(page_view(window));
  return views;
}

void ask_portal_pages_to_close(app::AppHandle app, std::function<void(bool agreed)> then) {
  app.host.ask_pages_to_close(portal_page_views(app.host), std::move(then));
}

void exit_when_pages_agree(app::AppHandle app, int code) {
  ask_portal_pages_to_close(app, [app, code](bool agreed) {
    if (agreed) app.host.exit(code);
  });
}

void close_popout_when_page_agrees(app::AppHandle app, std::string_view window) {
  app.host.ask_pages_to_close({page_view(window)},
                              [app, window = std::string(window)](bool agreed) {
                                if (!agreed) return;
                                popouts::forget_popout(app, window);
                                (void)app.host.close(window);
                              });
}

}  // namespace velunor::shell
