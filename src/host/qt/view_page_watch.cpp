#include "host/qt/view_page_watch.h"

#include <QEvent>
#include <QWebEngineView>
#include <utility>

namespace velunor::host::qt {
namespace {

class ShowWatch final : public QObject {
 public:
  ShowWatch(QWebEngineView& view, std::function<void(QWebEnginePage&)> action)
      : QObject(&view), view_(view), action_(std::move(action)) {
    view.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      view_.removeEventFilter(this);
      action_(*view_.page());
      deleteLater();
    }
    return false;
  }

 private:
  QWebEngineView& view_;
  std::function<void(QWebEnginePage&)> action_;
};

}  // namespace

void when_shown_with_page(QWebEngineView& view, std::function<void(QWebEnginePage&)> action) {
  if (view.isVisible()) {
    action(*view.page());
    return;
  }
  new ShowWatch(view, std::move(action));
}

}  // namespace velunor::host::qt
