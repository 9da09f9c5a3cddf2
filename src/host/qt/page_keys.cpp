#include "host/qt/page_keys.h"

#include <QEvent>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>

namespace velunor::host::qt {

namespace {

// The steps a browser's zoom goes through.
constexpr std::array<double, 15> kZoomSteps = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0,
                                               1.1,  1.25, 1.5, 1.75, 2.0,  2.5, 3.0};

double next_zoom(double current, int direction) {
  if (direction > 0) {
    for (const double step : kZoomSteps) {
      if (step > current + 0.001) return step;
    }
    return kZoomSteps.back();
  }
  for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it) {
    if (*it < current - 0.001) return *it;
  }
  return kZoomSteps.front();
}

void on_keys(QWebEngineView& view, std::initializer_list<QKeySequence> keys,
             const std::function<void()>& action) {
  for (const QKeySequence& key : keys) {
    auto* shortcut = new QShortcut(key, &view);
    // The page's own widget inside the view holds the keyboard.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &view, action);
  }
}

void zoom(QWebEngineView& view, int direction) {
  QWebEnginePage* page = view.page();
  if (page == nullptr) return;
  page->setZoomFactor(direction == 0 ? 1.0 : next_zoom(page->zoomFactor(), direction));
}

// Ctrl+wheel over the page's widget zooms instead of scrolling. That widget
// is made by the engine inside the view, and again after a renderer dies.
class WheelZoom : public QObject {
 public:
  explicit WheelZoom(QWebEngineView& view) : QObject(&view), view_(&view) {
    view.installEventFilter(this);
    for (QObject* child : view.children()) child->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == view_ && event->type() == QEvent::ChildAdded) {
      static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
      return false;
    }
    if (event->type() != QEvent::Wheel || view_.isNull()) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (!wheel->modifiers().testFlag(Qt::ControlModifier)) return false;
    const int delta = wheel->angleDelta().y();
    if (delta != 0) zoom(*view_, delta > 0 ? 1 : -1);
    return true;
  }

 private:
  QPointer<QWebEngineView> view_;
};

}  // namespace

void install_page_keys(QWebEngineView& view) {
  QWebEngineView* target = &view;
  on_keys(view, {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)},
          [target] { target->page()->triggerAction(QWebEnginePage::Reload); });
  on_keys(view, {QKeySequence(Qt::ALT | Qt::Key_Left)},
          [target] { target->page()->triggerAction(QWebEnginePage::Back); });
  on_keys(view, {QKeySequence(Qt::ALT | Qt::Key_Right)},
          [target] { target->page()->triggerAction(QWebEnginePage::Forward); });
}

void install_page_zoom(QWebEngineView& view) {
  QWebEngineView* target = &view;
  // Plus is shifted on most layouts, and Qt matches Ctrl+Shift+Plus to
  // Ctrl+Plus (another shortcut for it would make both ambiguous); Ctrl+= is
  // the same key unshifted.
  on_keys(view, {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
          [target] { zoom(*target, 1); });
  on_keys(view, {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [target] { zoom(*target, -1); });
  on_keys(view, {QKeySequence(Qt::CTRL | Qt::Key_0)}, [target] { zoom(*target, 0); });
  new WheelZoom(view);
}

}  // namespace velunor::host::qt
