#include "host/qt/view_features.h"

#include <QWebEngineView>

#include "host/qt/client_certificates.h"
#include "host/qt/context_menu.h"
#include "host/qt/error_pages.h"
#include "host/qt/find_bar.h"
#include "host/qt/page_fullscreen.h"
#include "host/qt/page_keys.h"
#include "host/qt/page_kind.h"
#include "host/qt/page_printing.h"
#include "host/qt/page_settings.h"
#include "host/qt/permissions.h"
#include "host/qt/qt_host_helpers.h"
#include "host/qt/sign_in_prompts.h"
#include "host/qt/top_document_input.h"

namespace velunor::host::qt {

void install_view_features(QWebEngineView& view, bool packaged,
                           std::function<void(const std::string&)> open_external) {
  QWebEnginePage& page = *view.page();
  if (packaged) {
    refuse_browser_menu(view);
    reload_after_crash(page);
    return;
  }
  mark_page_view(page);
  apply_page_view_settings(page);
  install_page_menu(view, std::move(open_external));
  install_page_keys(view);
  install_page_zoom(view);
  install_find_bar(view);
  install_page_fullscreen(view);
  install_page_printing(view);
  install_error_pages(page);
  install_sign_in_prompts(page);
  install_top_document_input_watch(page);
  install_client_certificate_choice(page);
  install_permission_requests(page,
                              xdg_folder("XDG_DATA_HOME", ".local/share") / "permissions.json");
}

}  // namespace velunor::host::qt
