#include "host/qt/title_bar_stand_in.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <array>
#include <initializer_list>
#include <vector>

#include "host/qt/view_page_watch.h"

namespace velunor::host::qt {

namespace {

// The page's own measures and colours, so the hand-over is not seen.
constexpr int kBrandLeft = 14;
constexpr int kLogoSize = 18;
constexpr int kNavButtonWidth = 30;
constexpr int kNavGap = 2;
constexpr int kControlWidth = 46;
constexpr int kGlyphSize = 16;
// The page is drawn a frame or two after its load ends.
constexpr int kDrawingDelayMs = 80;

struct BarColours {
  QColor background;
  QColor foreground;
  QColor border;
};

BarColours colours_for_system() {
  const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
  if (dark) return {QColor(0x12, 0x18, 0x1d), QColor(0xe8, 0xee, 0xf2), QColor(0x23, 0x2c, 0x33)};
  return {QColor(0xff, 0xff, 0xff), QColor(0x0b, 0x40, 0x58), QColor(0xe3, 0xe8, 0xec)};
}

// The glyphs of the page's buttons, in their 16 × 16 box: each a list of
// strokes, each stroke a line through its points.
using Stroke = std::vector<QPointF>;

QPainterPath glyph(std::initializer_list<Stroke> strokes) {
  QPainterPath path;
  for (const Stroke& stroke : strokes) {
    path.moveTo(stroke.front());
    for (auto point = stroke.begin() + 1; point != stroke.end(); ++point) path.lineTo(*point);
  }
  return path;
}

QPainterPath reload_glyph() {
  QPainterPath path = glyph({{{13, 2.5}, {13, 5}, {10.5, 5}}});
  path.arcMoveTo(3, 3, 10, 10, 0);
  path.arcTo(3, 3, 10, 10, 0, 315);
  return path;
}

QPainterPath maximize_glyph() {
  QPainterPath path;
  path.addRoundedRect(3.5, 3.5, 9, 9, 1, 1);
  return path;
}

std::array<QPainterPath, 4> navigation_glyphs() {
  return {glyph({{{10, 3}, {5, 8}, {10, 13}}}), glyph({{{6, 3}, {11, 8}, {6, 13}}}), reload_glyph(),
          glyph({{{2.5, 7.5}, {8, 3}, {13.5, 7.5}}, {{4, 6.5}, {4, 13}, {12, 13}, {12, 6.5}}})};
}

std::array<QPainterPath, 4> window_glyphs() {
  return {glyph({{{3, 6}, {3, 3}, {6, 3}},
                 {{10, 3}, {13, 3}, {13, 6}},
                 {{13, 10}, {13, 13}, {10, 13}},
                 {{6, 13}, {3, 13}, {3, 10}}}),
          glyph({{{3.5, 8.5}, {12.5, 8.5}}}), maximize_glyph(),
          glyph({{{4, 4}, {12, 12}}, {{12, 4}, {4, 12}}})};
}

class TitleBarStandIn final : public QWidget {
 public:
  // A sibling of the view, above it: the view stays hidden until it is given
  // its page, since a shown view without one makes a page of its own.
  explicit TitleBarStandIn(QWebEngineView& view)
      : QWidget(view.parentWidget()), view_(&view), colours_(colours_for_system()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Presses reach the page below, which takes them once it has loaded.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(view.geometry());
    // The window's views are laid out again when it resizes.
    parentWidget()->installEventFilter(this);
    raise();
    show();
    QObject::connect(&view, &QObject::destroyed, this, &QObject::deleteLater);
    when_shown_with_page(view, [stand_in = QPointer<TitleBarStandIn>(this)](QWebEnginePage& page) {
      if (stand_in.isNull()) return;
      QObject::connect(&page, &QWebEnginePage::loadFinished, stand_in, [stand_in] {
        QTimer::singleShot(kDrawingDelayMs, stand_in, &QObject::deleteLater);
      });
    });
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      QTimer::singleShot(0, this, [this] {
        if (!view_.isNull()) setGeometry(view_->geometry());
      });
    }
    return false;
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), colours_.background);
    painter.fillRect(0, height() - 1, width(), 1, colours_.border);
    painter.setRenderHint(QPainter::Antialiasing);
    const int middle = height() / 2;

    const QIcon logo = QApplication::windowIcon();
    logo.paint(&painter, kBrandLeft, middle - kLogoSize / 2, kLogoSize, kLogoSize);
    QFont brand_font = font();
    brand_font.setPixelSize(13);
    brand_font.setWeight(QFont::DemiBold);
    painter.setFont(brand_font);
    painter.setPen(colours_.foreground);
    const int brand_text_left = kBrandLeft + kLogoSize + 8;
    const QString brand = QStringLiteral("Velunor");
    painter.drawText(QRect(brand_text_left, 0, width(), height()), Qt::AlignVCenter, brand);
    const int nav_left = brand_text_left + painter.fontMetrics().horizontalAdvance(brand) + 12;

    QPen stroke(colours_.foreground, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(stroke);
    painter.setBrush(Qt::NoBrush);
    const auto nav = navigation_glyphs();
    for (std::size_t i = 0; i < nav.size(); ++i) {
      const int left = nav_left + static_cast<int>(i) * (kNavButtonWidth + kNavGap);
      draw_glyph(painter, nav[i], left + (kNavButtonWidth - kGlyphSize) / 2, middle);
    }
    const auto controls = window_glyphs();
    const int controls_left = width() - static_cast<int>(controls.size()) * kControlWidth;
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const int left = controls_left + static_cast<int>(i) * kControlWidth;
      draw_glyph(painter, controls[i], left + (kControlWidth - kGlyphSize) / 2, middle);
    }
  }

 private:
  static void draw_glyph(QPainter& painter, const QPainterPath& glyph, int left, int middle) {
    painter.save();
    painter.translate(left, middle - kGlyphSize / 2);
    painter.drawPath(glyph);
    painter.restore();
  }

  QPointer<QWebEngineView> view_;
  BarColours colours_;
};

}  // namespace

void install_title_bar_stand_in(QWebEngineView& view) {
  new TitleBarStandIn(view);
}

}  // namespace velunor::host::qt
