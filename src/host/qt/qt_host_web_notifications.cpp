// Web notifications: the presenter hands them to the core.

#include "host/qt/main_thread.h"
#include "host/qt/qt_host.h"
#include "host/qt/web_notifications.h"

namespace velunor::host::qt {

void QtHost::set_web_notification_handlers(WebNotificationHandlers handlers) {
  on_main_thread([&] {
    if (web_notifications_) web_notifications_->set_handlers(std::move(handlers));
  });
}

void QtHost::click_web_notification(std::string_view id) {
  on_main_thread([&] {
    if (web_notifications_) web_notifications_->click(id);
  });
}

void QtHost::close_web_notification(std::string_view id) {
  on_main_thread([&] {
    if (web_notifications_) web_notifications_->close(id);
  });
}

}  // namespace velunor::host::qt
