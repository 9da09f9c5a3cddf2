#pragma once

// Find in page for page views: Ctrl+F opens a small Dutch bar at the top
// right of the page, with a field, "Vorige" and "Volgende" and the count
// ("3 van 12", "geen resultaten"). Return, F3 and Shift+F3 step through the
// matches; Esc closes the bar and clears the highlight.

class QWebEngineView;

namespace velunor::host::qt {

void install_find_bar(QWebEngineView& view);

}  // namespace velunor::host::qt
