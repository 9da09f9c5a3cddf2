#pragma once

// The tray icon and its menu, through Qt's system tray: the desktop's
// StatusNotifierItem service where a tray host is registered on the session
// bus, the X11 system tray otherwise.

#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

#include "host/host.h"

class QMenu;

namespace velunor::host::qt {

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  explicit TrayIcon(TrayOptions options, QObject* parent = nullptr);
  ~TrayIcon() override;

  const std::string& id() const { return options_.id; }
  // Puts the icon in the desktop's tray; until then it is only made.
  void show();
  void set_tooltip(const QString& tooltip);

 private:
  void on_activated(QSystemTrayIcon::ActivationReason reason);

  TrayOptions options_;
  std::unique_ptr<QMenu> menu_;
  QSystemTrayIcon* icon_;
};

}  // namespace velunor::host::qt
