// Window placement, focus and the window queries, in physical pixels.

#include <qpa/qplatformscreen.h>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "host/qt/main_thread.h"
#include "host/qt/qt_host.h"
#include "host/qt/qt_host_helpers.h"

namespace velunor::host::qt {

Monitor monitor_of(const QScreen& screen) {
  const QPlatformScreen* platform = screen.handle();
  const QRect geometry = platform->geometry();
  const QRect work_area = platform->availableGeometry();
  const auto size = [](const QRect& r) {
    return PhysicalSize{static_cast<std::uint32_t>(r.width()),
                        static_cast<std::uint32_t>(r.height())};
  };
  Monitor monitor;
  monitor.name = screen.name().toStdString();
  monitor.position = {geometry.x(), geometry.y()};
  monitor.size = size(geometry);
  monitor.work_area_position = {work_area.x(), work_area.y()};
  monitor.work_area_size = size(work_area);
  monitor.scale_factor = screen.devicePixelRatio();
  monitor.primary = &screen == QGuiApplication::primaryScreen();
  return monitor;
}
Status QtHost::set_size(std::string_view label, PhysicalSize size) {
  return on_window(label, [size](TopLevelWindow& w) {
    w.set_physical_size(
        QSize(static_cast<int>(std::min<std::uint32_t>(size.width, QWIDGETSIZE_MAX)),
              static_cast<int>(std::min<std::uint32_t>(size.height, QWIDGETSIZE_MAX))));
  });
}

Status QtHost::set_position(std::string_view label, PhysicalPosition position) {
  return on_window(label, [position](TopLevelWindow& w) {
    w.set_physical_position(QPoint(position.x, position.y));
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
