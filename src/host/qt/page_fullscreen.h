#pragma once

// Full screen asked for by page content (a video's full-screen button): the
// window goes full screen, and Esc or the page's own exit brings it back to
// the state it had. Esc is the page's own key at any other time.

class QWebEngineView;

namespace velunor::host::qt {

void install_page_fullscreen(QWebEngineView& view);

}  // namespace velunor::host::qt
