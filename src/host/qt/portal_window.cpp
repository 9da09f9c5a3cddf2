#include "host/qt/portal_window.h"

#include <QCloseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <utility>

#include "host/qt/window_resize_grips.h"
#include "host/qt/x11_window_hints.h"

namespace velunor::host::qt {

namespace {

Qt::WindowFlags flags_for(const WindowOptions& options) {
  Qt::WindowFlags flags = Qt::Window;
  if (!options.decorations) flags |= Qt::FramelessWindowHint;
  if (options.always_on_top) flags |= Qt::WindowStaysOnTopHint;
  if (!options.focusable) flags |= Qt::WindowDoesNotAcceptFocus;
  return flags;
}

}  // namespace

TopLevelWindow::TopLevelWindow(const WindowOptions& options)
    : QWidget(nullptr, flags_for(options)),
      label_(options.label),
      resizable_(options.resizable),
      visible_at_start_(options.visible),
      skip_taskbar_(options.skip_taskbar) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating, !options.focusable);
  if (options.resizable && !options.decorations) install_resize_grips(*this);
}

void TopLevelWindow::set_focusable(bool focusable) {
  const Qt::WindowFlags flags = windowFlags().setFlag(Qt::WindowDoesNotAcceptFocus, !focusable);
  if (flags == windowFlags()) return;
  // QWidget::setWindowFlags would hide and re-create the native window: tell
  // the widget and the native window separately.
  overrideWindowFlags(flags);
  if (QWindow* native = windowHandle()) native->setFlags(flags);
  setAttribute(Qt::WA_ShowWithoutActivating, !focusable);
}

void TopLevelWindow::fill_with(QWidget* view) {
  filling_view_ = view;
  view->setGeometry(rect());
}

void TopLevelWindow::set_physical_size(QSize size) {
  physical_size_ = size;
  const qreal scale = devicePixelRatioF();
  const QSize logical(qRound(size.width() / scale), qRound(size.height() / scale));
  if (resizable_) {
    resize(logical);
  } else {
    // A window the user may not resize tells the window manager so.
    setFixedSize(logical);
  }
  apply_physical_geometry();
}

void TopLevelWindow::set_physical_position(QPoint position) {
  physical_position_ = position;
  const qreal scale = devicePixelRatioF();
  move(qRound(position.x() / scale), qRound(position.y() / scale));
  apply_physical_geometry();
}

void TopLevelWindow::apply_physical_geometry() {
  if (!physical_size_ && !physical_position_) return;
  if (!testAttribute(Qt::WA_WState_Created) || windowHandle() == nullptr) return;
  const qreal scale = devicePixelRatioF();
  const QPoint position =
      physical_position_.value_or(QPoint(qRound(pos().x() * scale), qRound(pos().y() * scale)));
  const QSize size =
      physical_size_.value_or(QSize(qRound(width() * scale), qRound(height() * scale)));
  place_exactly(*windowHandle(), QRect(position, size), !resizable_);
}

void TopLevelWindow::showEvent(QShowEvent* event) {
  // Sent before the native window is mapped.
  if (skip_taskbar_ && windowHandle() != nullptr) skip_taskbar_and_pager(*windowHandle());
  QWidget::showEvent(event);
}

void TopLevelWindow::watch_screen_changes() {
  last_scale_factor_ = devicePixelRatioF();
  QWindow* native = windowHandle();
  if (native == nullptr || watching_screen_) return;
  watching_screen_ = true;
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
  if (filling_view_) filling_view_->setGeometry(rect());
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
