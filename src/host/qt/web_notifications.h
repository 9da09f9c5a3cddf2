#pragma once

// The profile's notification presenter. Left alone, Qt shows a page's
// notification as a balloon from a tray icon of its own, which stays, and
// loses the click; here each one goes to the core's handlers (the
// notification window) and is kept while shown, to pass the user's click
// and close back to its page. A later notification of the same origin with
// the same tag replaces the one shown under the same id.

#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"

class QWebEngineNotification;
class QWebEngineProfile;

namespace velunor::host::qt {

class WebNotifications : public QObject {
 public:
  // Owned by the profile, whose notifications it presents.
  explicit WebNotifications(QWebEngineProfile& profile);
  ~WebNotifications() override;

  void set_handlers(WebNotificationHandlers handlers);
  void click(std::string_view id) const;
  void close(std::string_view id);

 private:
  struct Shown {
    std::string origin;
    std::string tag;
    std::unique_ptr<QWebEngineNotification> notification;
  };

  void present(std::unique_ptr<QWebEngineNotification> notification);
  std::string id_for(const std::string& origin, const std::string& tag);
  void on_closed_by_page(const std::string& id, const QWebEngineNotification* sender);
  // Deleted later: it may be the sender of the signal being handled.
  static void discard(std::unique_ptr<QWebEngineNotification> notification);

  WebNotificationHandlers handlers_;
  std::map<std::string, Shown, std::less<>> shown_;
  std::uint64_t next_id_ = 1;
};

}  // namespace velunor::host::qt
