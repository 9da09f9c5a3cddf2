#include "host/qt/view_features.h"

#include <QWebEngineView>

#include "host/qt/page_kind.h"

namespace velunor::host::qt {

void install_view_features(QWebEngineView& view, bool packaged,
                           std::function<void(const std::string&)> /*open_external*/) {
  if (!packaged) mark_page_view(*view.page());
}

}  // namespace velunor::host::qt
