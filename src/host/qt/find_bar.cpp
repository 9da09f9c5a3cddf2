#include "host/qt/find_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>

namespace velunor::host::qt {
namespace {

// Between the bar and the page's right edge, where a scroll bar may be.
constexpr int kRightMargin = 20;

// Beside the view in its window rather than inside it: the view shows
// screen readers its page alone.
class FindBar : public QFrame {
 public:
  explicit FindBar(QWebEngineView& view) : QFrame(view.parentWidget()), view_(view) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setAccessibleName(QStringLiteral("Zoeken op pagina"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 4, 4);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Zoeken op pagina"));
    field_->setAccessibleName(QStringLiteral("Zoeken op pagina"));
    field_->setMinimumWidth(220);
    field_->installEventFilter(this);
    count_ = new QLabel(this);
    count_->setMinimumWidth(
        count_->fontMetrics().horizontalAdvance(QStringLiteral("geen resultaten")));
    count_->setAlignment(Qt::AlignCenter);
    auto* previous = new QPushButton(QStringLiteral("Vorige"), this);
    auto* next = new QPushButton(QStringLiteral("Volgende"), this);
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("\u00d7"));
    close->setAccessibleName(QStringLiteral("Sluiten"));
    close->setToolTip(QStringLiteral("Sluiten (Esc)"));
    close->setAutoRaise(true);
    // The keyboard stays in the field.
    for (QWidget* button : std::initializer_list<QWidget*>{previous, next, close}) {
      button->setFocusPolicy(Qt::NoFocus);
    }
    layout->addWidget(field_);
    layout->addWidget(count_);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(close);

    connect(field_, &QLineEdit::textEdited, this, [this] { search({}); });
    connect(previous, &QPushButton::clicked, this, [this] { step(true); });
    connect(next, &QPushButton::clicked, this, [this] { step(false); });
    connect(close, &QToolButton::clicked, this, [this] { close_bar(); });
    QWebEnginePage* page = view.page();
    connect(page, &QWebEnginePage::findTextFinished, this,
            [this](const QWebEngineFindTextResult& result) { show_result(result); });
    // A new document has none of the old one's matches.
    connect(page, &QWebEnginePage::loadStarted, count_, &QLabel::clear);
    view.installEventFilter(this);
    connect(&view, &QObject::destroyed, this, &QObject::deleteLater);
    hide();
  }

  void open() {
    show();
    place();
    raise();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
    if (!field_->text().isEmpty()) search({});
  }

  void step(bool backward) {
    if (isHidden()) return open();
    if (!field_->text().isEmpty())
      search(backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &view_) {
      if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && !isHidden()) {
        place();
      }
      return false;
    }
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
      return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool escape = key->key() == Qt::Key_Escape;
    const bool forward =
        key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_F3;
    if (!escape && !forward) return false;
    // Ours, also while the page is in full screen, whose Esc would take it.
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return true;
    }
    if (escape) {
      close_bar();
    } else {
      step(key->modifiers().testFlag(Qt::ShiftModifier));
    }
    return true;
  }

 private:
  void search(QWebEnginePage::FindFlags flags) {
    const QString text = field_->text();
    if (text.isEmpty()) {
      count_->clear();
      view_.page()->findText(QString());
      return;
    }
    // The same text again goes to the next match; new text starts afresh.
    view_.page()->findText(text, flags);
  }

  void show_result(const QWebEngineFindTextResult& result) {
    if (isHidden() || field_->text().isEmpty()) return count_->clear();
    count_->setText(
        result.numberOfMatches() == 0
            ? QStringLiteral("geen resultaten")
            : QStringLiteral("%1 van %2").arg(result.activeMatch()).arg(result.numberOfMatches()));
  }

  void close_bar() {
    hide();
    count_->clear();
    view_.page()->findText(QString());
    view_.setFocus(Qt::OtherFocusReason);
  }

  // Over the view's top right corner.
  void place() {
    adjustSize();
    const QRect area = view_.geometry();
    move(area.x() + std::max(0, area.width() - width() - kRightMargin), area.y());
  }

  QWebEngineView& view_;
  QLineEdit* field_ = nullptr;
  QLabel* count_ = nullptr;
};

void on_key(QWebEngineView& view, QKeySequence key, std::function<void()> action) {
  auto* shortcut = new QShortcut(key, &view);
  // The page's own widget inside the view holds the keyboard.
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(shortcut, &QShortcut::activated, &view, std::move(action));
}

}  // namespace

void install_find_bar(QWebEngineView& view) {
  QPointer<FindBar> bar = new FindBar(view);
  on_key(view, QKeySequence(Qt::CTRL | Qt::Key_F), [bar] {
    if (bar) bar->open();
  });
  on_key(view, QKeySequence(Qt::Key_F3), [bar] {
    if (bar) bar->step(false);
  });
  on_key(view, QKeySequence(Qt::SHIFT | Qt::Key_F3), [bar] {
    if (bar) bar->step(true);
  });
}

}  // namespace velunor::host::qt
