// The tray, the unread count's surfaces and the phone-link handler.

#include <QApplication>
#include <QSystemTrayIcon>
#include <cstdio>

#include "host/qt/main_thread.h"
#include "host/qt/phone_link_handler.h"
#include "host/qt/qt_host.h"
#include "host/qt/qt_host_helpers.h"
#include "host/qt/tray_icon.h"
#include "host/qt/unread_surfaces.h"

namespace velunor::host::qt {

Status QtHost::create_tray(TrayOptions options) {
  return on_main_thread([&]() -> Status {
    if (QApplication::windowIcon().isNull()) return make_error("the application has no icon");
    if (trays_.count(options.id) != 0) return make_error("tray exists: " + options.id);
    const std::string id = options.id;
    auto* tray =
        trays_.emplace(id, std::make_unique<TrayIcon>(std::move(options))).first->second.get();
    // Asking the desktop for its tray and registering there waits on the X
    // server and the session bus: done once the portal page is on screen.
    after_first_remote_page(*tray, kGiveWayLatestMs, [tray] {
      if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // The icon appears when a tray does; until then the taskbar or dock
        // is the way back to a closed main window.
        std::fprintf(stderr,
                     "Velunor: this desktop shows no tray icons; closing the main window "
                     "minimises it\n");
      }
      tray->show();
    });
    return {};
  });
}

Status QtHost::set_tray_tooltip(std::string_view id, std::string_view tooltip) {
  return on_main_thread([&]() -> Status {
    const auto found = trays_.find(id);
    if (found == trays_.end()) return make_error("tray not found: " + std::string(id));
    found->second->set_tooltip(to_qstring(tooltip));
    return {};
  });
}

bool QtHost::tray_host_present() const {
  return on_main_thread([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
}

Status QtHost::set_overlay_icon(std::string_view label, const std::optional<RgbaImage>& image) {
  return on_window(label, [&](TopLevelWindow& w) {
    const QIcon plain = QApplication::windowIcon();
    w.setWindowIcon(image ? icon_with_overlay(plain, *image) : plain);
  });
}

void QtHost::set_launcher_count(std::uint32_t count) {
  on_main_thread([count] { send_launcher_count(count); });
}

void QtHost::offer_phone_link_handler() {
  on_main_thread([] { make_phone_link_handler(); });
}

}  // namespace velunor::host::qt
