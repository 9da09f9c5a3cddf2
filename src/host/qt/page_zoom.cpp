#include "host/qt/page_zoom.h"

#include <QWebEnginePage>
#include <QWebEngineView>
#include <cmath>

#include "host/qt/page_kind.h"
#include "host/window_state_file.h"

namespace velunor::host::qt {

std::optional<double> page_zoom_in(const QWidget& window) {
  for (const QWebEngineView* view :
       window.findChildren<QWebEngineView*>(QString(), Qt::FindDirectChildrenOnly)) {
    // Not the view's page(), which would give a view without one a page.
    const auto* page = view->findChild<QWebEnginePage*>(QString(), Qt::FindDirectChildrenOnly);
    if (!is_page_view(page)) continue;
    const double zoom = page->zoomFactor();
    if (std::abs(zoom - 1.0) < 0.001) return std::nullopt;
    return zoom;
  }
  return std::nullopt;
}

void restore_page_zoom(QWebEnginePage& page, double zoom) {
  if (zoom >= kMinZoom && zoom <= kMaxZoom) page.setZoomFactor(zoom);
}

}  // namespace velunor::host::qt
