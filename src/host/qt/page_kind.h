#pragma once

// Which pages are page views: the remote pages the user works in, as opposed
// to the packaged title bar and notification page and the engine's own
// windows. Downloads, menus, keys and the like are for page views only.

#include <QWebEnginePage>

namespace velunor::host::qt {

inline constexpr const char* kPageViewProperty = "velunorPageView";

inline void mark_page_view(QWebEnginePage& page) {
  page.setProperty(kPageViewProperty, true);
}

inline bool is_page_view(const QWebEnginePage* page) {
  return page != nullptr && page->property(kPageViewProperty).toBool();
}

}  // namespace velunor::host::qt
