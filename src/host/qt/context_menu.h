#pragma once

// Context menus: page views get a short Dutch menu of what a web-app user
// needs (editing, spelling, links, back, forward, reload) and none of the
// engine's browser entries (page source, save page, developer tools); the
// packaged pages get no menu at all.

#include <functional>
#include <string>

class QWebEngineView;

namespace velunor::host::qt {

void install_page_menu(QWebEngineView& view, std::function<void(const std::string&)> open_external);
void refuse_browser_menu(QWebEngineView& view);

}  // namespace velunor::host::qt
