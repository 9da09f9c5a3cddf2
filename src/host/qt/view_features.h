#pragma once

// What a view gets beyond the engine's defaults, by kind: page views (remote
// content) the menu, keys, zoom and error pages a web-app user expects, and
// count as page views for downloads, with a watch of their top-level
// document's input that downloads read; packaged pages no browser menu, and
// a reload when their renderer dies.

#include <functional>
#include <string>

class QWebEngineView;

namespace velunor::host::qt {

void install_view_features(QWebEngineView& view, bool packaged,
                           std::function<void(const std::string&)> open_external);

}  // namespace velunor::host::qt
