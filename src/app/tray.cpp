#include "app/tray.h"

#include "app/phone_links.h"
#include "shell/page_leave.h"

namespace velunor::app {

Status build_tray(AppHandle app) {
  host::TrayOptions tray;
  tray.id = std::string(kTrayId);
  tray.tooltip = "Velunor";
  tray.menu = {
      {"open", "Velunor openen", true, std::nullopt},
      {"phone-links", "Telefoonlinks met Velunor openen\u2026", true, std::nullopt},
      host::TrayMenuItem::separator(),
      {"quit", "Afsluiten", true, std::nullopt},
  };
  tray.menu_on_left_click = false;
  tray.on_menu = [app](const std::string& item_id) { on_tray_menu(app, item_id); };
  tray.on_icon = [app](const host::TrayIconEvent& event) { on_tray_icon(app, event); };
  return app.host.create_tray(std::move(tray));
}

void on_tray_menu(AppHandle app, const std::string& item_id) {
  if (item_id == "open") {
    show_main_window(app);
  } else if (item_id == "phone-links") {
    app.host.offer_phone_link_handler();
  } else if (item_id == "quit") {
    shell::exit_when_pages_agree(app, 0);
  }
}

void on_tray_icon(AppHandle app, const host::TrayIconEvent& event) {
  if (event.kind == host::TrayIconEvent::Kind::click && event.button == host::MouseButton::left &&
      event.state == host::ButtonState::up) {
    show_main_window(app);
  }
}

}  // namespace velunor::app
