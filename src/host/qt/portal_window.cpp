#include "host/qt/portal_window.h"

#include <QCloseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <utility>

namespace velunor::host::qt {

TopLevelWindow::TopLevelWindow(std::string label, bool decorations)
    : QWidget(nullptr, decorations ? Qt::Window : Qt::Window | Qt::FramelessWindowHint),
      label_(std::move(label)) {
  setAttribute(Qt::WA_DeleteOnClose);
}

void TopLevelWindow::watch_screen_changes() {
  last_scale_factor_ = devicePixelRatioF();
  QWindow* native = windowHandle();
  if (native == nullptr) return;
  connect(native, &QWindow::screenChanged, this, [this](QScreen*) {
    const qreal scale = devicePixelRatioF();
    if (scale == last_scale_factor_) return;
    last_scale_factor_ = scale;
    deliver(WindowEventKind::scale_factor_changed);
  });
}

void TopLevelWindow::show_in_state(Qt::WindowState state) {
  show();
  auto* wait_for_map = new QTimer(this);
  wait_for_map->setInterval(20);
  connect(wait_for_map, &QTimer::timeout, this, [this, wait_for_map, state, tries = 0]() mutable {
    if (windowHandle() != nullptr && windowHandle()->isExposed()) {
      setWindowState(state);
    } else if (++tries < 250) {
      return;
    }
    wait_for_map->deleteLater();
    wait_for_map->stop();
  });
  wait_for_map->start();
}

bool TopLevelWindow::deliver(WindowEventKind kind) {
  if (!handler_) return false;
  WindowEvent event(kind);
  // The handler may close this window; keep a copy so it outlives the call.
  auto handler = handler_;
  handler(label_, event);
  return event.kept_open();
}

void TopLevelWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  deliver(WindowEventKind::resized);
}

void TopLevelWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  deliver(WindowEventKind::moved);
}

void TopLevelWindow::closeEvent(QCloseEvent* event) {
  if (deliver(WindowEventKind::close_requested)) {
    event->ignore();
    return;
  }
  event->accept();
}

void TopLevelWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A window manager's maximise or full screen does not always come with a
  // resize of its own; the views and the title bar must follow either way.
  if (event->type() == QEvent::WindowStateChange) deliver(WindowEventKind::resized);
}

void TopLevelWindow::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  deliver(WindowEventKind::focused);
}

}  // namespace velunor::host::qt
