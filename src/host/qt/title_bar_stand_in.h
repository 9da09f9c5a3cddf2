#pragma once

// A native drawing of the window's title bar that covers its web view until
// that view's page has loaded and drawn: the engine needs a few hundred
// milliseconds after the window appears to show any page, and a window
// should never appear without its logo and buttons. It goes a moment after
// the view, shown with its page, has loaded that page.

class QWebEngineView;

namespace velunor::host::qt {

void install_title_bar_stand_in(QWebEngineView& view);

}  // namespace velunor::host::qt
