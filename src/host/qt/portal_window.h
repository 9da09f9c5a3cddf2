#pragma once

// A frameless top-level window that reports its events to the host's handler
// and holds the views as child widgets at logical bounds.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "host/host.h"

namespace velunor::host::qt {

class TopLevelWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TopLevelWindow(const WindowOptions& options);

  const std::string& label() const { return label_; }
  bool resizable() const { return resizable_; }
  // Whether the window is shown once made, or kept hidden until asked.
  bool visible_at_start() const { return visible_at_start_; }
  // Without focus the window never takes the keyboard, also not when shown.
  void set_focusable(bool focusable);
  // A view that always fills the window.
  void fill_with(QWidget* view);
  // Placement in physical pixels: Qt is told the nearest logical geometry,
  // and the native window is then put exactly where it was asked.
  void set_physical_size(QSize size);
  void set_physical_position(QPoint position);
  // Puts the native window back where it was asked, after Qt has placed it
  // by its own rounding (when shown, for instance).
  void apply_physical_geometry();
  void set_event_handler(WindowEventHandler handler) { handler_ = std::move(handler); }
  // Called once the native window exists, to follow screen changes.
  void watch_screen_changes();
  // Shows the window, then asks for the state once the window manager has
  // mapped it: a state set on a frameless window before that is ignored by
  // some window managers.
  void show_in_state(Qt::WindowState state);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Returns true when the handler asked to keep the window open.
  bool deliver(WindowEventKind kind);

  std::string label_;
  bool resizable_;
  bool visible_at_start_;
  bool skip_taskbar_;
  QPointer<QWidget> filling_view_;
  std::optional<QSize> physical_size_;
  std::optional<QPoint> physical_position_;
  WindowEventHandler handler_;
  qreal last_scale_factor_ = 0;
  bool watching_screen_ = false;
};

}  // namespace velunor::host::qt
