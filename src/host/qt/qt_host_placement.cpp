// Window placement, focus and the window queries, in physical pixels.

#include <QWindow>
#include <cmath>

#include "host/qt/main_thread.h"
#include "host/qt/qt_host.h"
#include "host/qt/qt_host_helpers.h"

namespace velunor::host::qt {
namespace {

int to_logical(double physical_pixels, qreal scale) {
  return static_cast<int>(std::lround(physical_pixels / scale));
}

}  // namespace

Status QtHost::set_size(std::string_view label, PhysicalSize size) {
  return on_window(label, [size](TopLevelWindow& w) {
    const qreal scale = w.devicePixelRatioF();
    const QSize logical(to_logical(size.width, scale), to_logical(size.height, scale));
    if (w.resizable()) {
      w.resize(logical);
    } else {
      // A window the user may not resize tells the window manager so.
      w.setFixedSize(logical);
    }
  });
}

Status QtHost::set_position(std::string_view label, PhysicalPosition position) {
  return on_window(label, [position](TopLevelWindow& w) {
    const qreal scale = w.devicePixelRatioF();
    w.move(to_logical(position.x, scale), to_logical(position.y, scale));
  });
}

Status QtHost::set_focusable(std::string_view label, bool focusable) {
  return on_window(label, [focusable](TopLevelWindow& w) { w.set_focusable(focusable); });
}

Result<bool> QtHost::is_visible(std::string_view label) const {
  return window_query(label, [](const TopLevelWindow& w) { return w.isVisible(); });
}

Result<bool> QtHost::is_minimized(std::string_view label) const {
  return window_query(label, [](const TopLevelWindow& w) { return w.isMinimized(); });
}

Result<bool> QtHost::is_focused(std::string_view label) const {
  return window_query(label, [](const TopLevelWindow& w) { return w.isActiveWindow(); });
}

Result<std::optional<Monitor>> QtHost::current_monitor(std::string_view label) const {
  return on_main_thread([&]() -> Result<std::optional<Monitor>> {
    auto found = window(label);
    if (!found) return make_error(found.error());
    const QScreen* screen = (*found)->screen();
    if (screen == nullptr) return std::optional<Monitor>();
    return std::optional<Monitor>(monitor_of(*screen));
  });
}

}  // namespace velunor::host::qt
