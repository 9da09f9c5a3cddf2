#pragma once

// Keys and zoom of page views: F5 and Ctrl+R reload, Alt+Left and Alt+Right go
// back and forward; Ctrl+wheel, Ctrl+plus, Ctrl+minus and Ctrl+0 zoom the
// view's page for the session (each view on its own; the title bar keeps its
// size).

class QWebEngineView;

namespace velunor::host::qt {

void install_page_keys(QWebEngineView& view);
void install_page_zoom(QWebEngineView& view);

}  // namespace velunor::host::qt
