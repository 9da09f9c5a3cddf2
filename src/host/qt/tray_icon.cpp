#include "host/qt/tray_icon.h"

#include <QApplication>
#include <QKeySequence>
#include <QMenu>

#include "host/qt/qt_host_helpers.h"

namespace velunor::host::qt {

TrayIcon::TrayIcon(TrayOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      menu_(std::make_unique<QMenu>()),
      icon_(new QSystemTrayIcon(QApplication::windowIcon(), this)) {
  for (const TrayMenuItem& item : options_.menu) {
    if (item.is_separator()) {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(to_qstring(item.text));
    action->setEnabled(item.enabled);
    if (item.accelerator) action->setShortcut(QKeySequence(to_qstring(*item.accelerator)));
    connect(action, &QAction::triggered, this, [this, id = item.id] {
      if (options_.on_menu) options_.on_menu(id);
    });
  }
  icon_->setToolTip(to_qstring(options_.tooltip));
  // Qt opens the menu on the right button only; the left button reaches
  // the icon handler as an activation.
  icon_->setContextMenu(menu_.get());
  connect(icon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) { on_activated(reason); });
}

void TrayIcon::show() {
  icon_->show();
}

TrayIcon::~TrayIcon() {
  delete icon_;
}

void TrayIcon::set_tooltip(const QString& tooltip) {
  icon_->setToolTip(tooltip);
}

void TrayIcon::on_activated(QSystemTrayIcon::ActivationReason reason) {
  if (!options_.on_icon) return;
  // Qt reports a finished click (and on the desktop bus an activation), so
  // it arrives as the button coming up.
  TrayIconEvent event;
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      event = {TrayIconEvent::Kind::click, MouseButton::left, ButtonState::up};
      break;
    case QSystemTrayIcon::DoubleClick:
      event = {TrayIconEvent::Kind::double_click, MouseButton::left, ButtonState::up};
      break;
    case QSystemTrayIcon::Context:
      event = {TrayIconEvent::Kind::click, MouseButton::right, ButtonState::up};
      break;
    case QSystemTrayIcon::MiddleClick:
      event = {TrayIconEvent::Kind::click, MouseButton::middle, ButtonState::up};
      break;
    default:
      return;
  }
  options_.on_icon(event);
}

}  // namespace velunor::host::qt
