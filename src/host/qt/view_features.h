#pragma once

// What a view gets beyond the engine's defaults, by kind: page views (remote
// content) the menu, keys, zoom and error pages a web-app user expects, and
// count as page views for downloads; packaged pages no browser menu, and a
// reload when their renderer dies.

#include <functional>
#include <string>

class QWebEngineView;

namespace velunor::host::qt {

void install_view_features(QWebEngineView& view, bool packaged,
                           std::function<void(const std::string&)> open_external);

}  // namespace velunor::host::qt
