#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <utility>

#include "host/qt/page_leave.h"
#include "host/qt/qt_host.h"

namespace velunor::host::qt {

void QtHost::ask_pages_to_close(std::vector<std::string> views,
                                std::function<void(bool agreed)> on_answer) {
  // Always later on the event-loop thread, also when asked there: the
  // caller's own work is done before the answer comes.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this, views = std::move(views), on_answer = std::move(on_answer)]() mutable {
        ask_pages_in_turn(std::move(views), 0, std::move(on_answer));
      },
      Qt::QueuedConnection);
}

void QtHost::ask_pages_in_turn(std::vector<std::string> views, std::size_t next,
                               std::function<void(bool agreed)> on_answer) {
  // One question at a time, and none once the user chose to stay.
  for (; next < views.size(); ++next) {
    auto found = view(views[next]);
    // Not the view's page(), which would give a view without one a page.
    QWebEnginePage* page =
        found ? (*found)->findChild<QWebEnginePage*>(QString(), Qt::FindDirectChildrenOnly)
              : nullptr;
    if (page == nullptr) continue;
    ask_page_to_close(*page, [this, views = std::move(views), next,
                              on_answer = std::move(on_answer)](bool agreed) mutable {
      if (!agreed) return on_answer(false);
      ask_pages_in_turn(std::move(views), next + 1, std::move(on_answer));
    });
    return;
  }
  on_answer(true);
}

}  // namespace velunor::host::qt
