#pragma once

// A window's zoom across restarts: the zoom of its page view (never of its
// title bar), kept with its window state and given back at the next start.

#include <optional>

class QWebEnginePage;
class QWidget;

namespace velunor::host::qt {

// Nothing at the engine's own 100 %, or when the window holds no page view.
std::optional<double> page_zoom_in(const QWidget& window);
// Before the page's first load; a zoom the engine does not take is ignored.
void restore_page_zoom(QWebEnginePage& page, double zoom);

}  // namespace velunor::host::qt
