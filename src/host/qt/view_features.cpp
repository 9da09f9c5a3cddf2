#include "host/qt/view_features.h"

#include <QWebEngineView>

#include "host/qt/page_kind.h"

namespace velunor::host::qt {

void install_view_features(QWebEngineView& view, bool packaged,
                           std::function<void(const std::string&)> open_external) {
  QWebEnginePage& page = *view.page();
  if (packaged) {
    return;
  }
  mark_page_view(page);
}

}  // namespace velunor::host::qt
