#include "host/qt/window_resize_grips.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <QWindow>
#include <array>

namespace velunor::host::qt {

namespace {

// In logical pixels: wide enough to hit, narrow enough to leave a page's
// scroll bar usable. Corners reach further along the edges.
constexpr int kEdge = 5;
constexpr int kCorner = 14;

class Grip : public QWidget {
 public:
  Grip(QWidget& window, Qt::Edges edges) : QWidget(&window), edges_(edges) {
    setCursor(cursor_for(edges));
    // Draws nothing: the page stays visible under it.
    setAttribute(Qt::WA_NoSystemBackground);
  }

  Qt::Edges edges() const { return edges_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    QWindow* native = window()->windowHandle();
    if (event->button() == Qt::LeftButton && native != nullptr) {
      native->startSystemResize(edges_);
      event->accept();
      return;
    }
    QWidget::mousePressEvent(event);
  }

 private:
  static Qt::CursorShape cursor_for(Qt::Edges edges) {
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge)) {
      return Qt::SizeFDiagCursor;
    }
    if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge)) {
      return Qt::SizeBDiagCursor;
    }
    if (edges == Qt::LeftEdge || edges == Qt::RightEdge) return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
  }

  Qt::Edges edges_;
};

class ResizeGrips : public QObject {
 public:
  explicit ResizeGrips(QWidget& window) : QObject(&window), window_(&window) {
    const std::array<Qt::Edges, 8> all = {Qt::LeftEdge,
                                          Qt::RightEdge,
                                          Qt::TopEdge,
                                          Qt::BottomEdge,
                                          Qt::TopEdge | Qt::LeftEdge,
                                          Qt::TopEdge | Qt::RightEdge,
                                          Qt::BottomEdge | Qt::LeftEdge,
                                          Qt::BottomEdge | Qt::RightEdge};
    for (std::size_t i = 0; i < all.size(); ++i) grips_[i] = new Grip(window, all[i]);
    window.installEventFilter(this);
    update();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::WindowStateChange:
      case QEvent::Show:
        update();
        break;
      case QEvent::ChildAdded:
        // Views are added after the grips; the grips must stay on top.
        raise_all();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void update() {
    if (window_.isNull()) return;
    QWidget& w = *window_;
    const bool usable = !w.isMaximized() && !w.isFullScreen() && w.minimumSize() != w.maximumSize();
    const int width = w.width();
    const int height = w.height();
    for (Grip* grip : grips_) {
      grip->setVisible(usable);
      if (!usable) continue;
      grip->setGeometry(area_for(grip->edges(), width, height));
      if (is_corner(grip->edges())) grip->setMask(corner_shape(grip->edges()));
    }
    raise_all();
  }

  static bool is_corner(Qt::Edges edges) {
    return (edges.testFlag(Qt::LeftEdge) || edges.testFlag(Qt::RightEdge)) &&
           (edges.testFlag(Qt::TopEdge) || edges.testFlag(Qt::BottomEdge));
  }

  // An L along the two edges: the corner's inside stays the page's, where a
  // title bar keeps its close button.
  static QRegion corner_shape(Qt::Edges edges) {
    const int x = edges.testFlag(Qt::LeftEdge) ? 0 : kCorner - kEdge;
    const int y = edges.testFlag(Qt::TopEdge) ? 0 : kCorner - kEdge;
    return QRegion(0, y, kCorner, kEdge).united(QRegion(x, 0, kEdge, kCorner));
  }

  static QRect area_for(Qt::Edges edges, int width, int height) {
    const bool left = edges.testFlag(Qt::LeftEdge);
    const bool right = edges.testFlag(Qt::RightEdge);
    const bool top = edges.testFlag(Qt::TopEdge);
    if (is_corner(edges)) {
      return {left ? 0 : width - kCorner, top ? 0 : height - kCorner, kCorner, kCorner};
    }
    if (left || right) return {left ? 0 : width - kEdge, kCorner, kEdge, height - 2 * kCorner};
    return {kCorner, top ? 0 : height - kEdge, width - 2 * kCorner, kEdge};
  }

  void raise_all() {
    // Corners last: they overlap the ends of the edges.
    for (Grip* grip : grips_) grip->raise();
  }

  QPointer<QWidget> window_;
  std::array<Grip*, 8> grips_{};
};

}  // namespace

void install_resize_grips(QWidget& window) {
  new ResizeGrips(window);
}

}  // namespace velunor::host::qt
