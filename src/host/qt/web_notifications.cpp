#include "host/qt/web_notifications.h"

#include <QBuffer>
#include <QImage>
#include <QWebEngineNotification>
#include <QWebEngineProfile>
#include <utility>

namespace velunor::host::qt {
namespace {

// The card draws the image in a 36 px circle; twice that is sharp at scale 2
// and keeps the card's record small.
constexpr int kIconSide = 72;

std::string png_data_address(const QImage& image) {
  if (image.isNull()) return {};
  const QImage fitted =
      image.width() > kIconSide || image.height() > kIconSide
          ? image.scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
          : image;
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !fitted.save(&buffer, "PNG")) return {};
  return "data:image/png;base64," + png.toBase64().toStdString();
}

}  // namespace

WebNotifications::WebNotifications(QWebEngineProfile& profile) : QObject(&profile) {
  profile.setNotificationPresenter([this](std::unique_ptr<QWebEngineNotification> notification) {
    present(std::move(notification));
  });
}

WebNotifications::~WebNotifications() {
  if (auto* profile = qobject_cast<QWebEngineProfile*>(parent())) {
    profile->setNotificationPresenter(nullptr);
  }
}

void WebNotifications::set_handlers(WebNotificationHandlers handlers) {
  handlers_ = std::move(handlers);
}

void WebNotifications::present(std::unique_ptr<QWebEngineNotification> notification) {
  if (!handlers_.shown) return;
  const std::string origin = notification->origin().toString(QUrl::FullyEncoded).toStdString();
  const std::string tag = notification->tag().toStdString();
  const std::string id = id_for(origin, tag);
  const QWebEngineNotification* raw = notification.get();
  connect(raw, &QWebEngineNotification::closed, this,
          [this, id, raw] { on_closed_by_page(id, raw); });
  const WebNotification described{id, origin, notification->title().toStdString(),
                                  notification->message().toStdString(),
                                  png_data_address(notification->icon())};
  Shown& shown = shown_[id];
  // The one replaced is not closed: for its page it is the same notification.
  discard(std::exchange(shown.notification, std::move(notification)));
  shown.origin = origin;
  shown.tag = tag;
  handlers_.shown(described);
  // The page's `show` event: its notification is on the screen now.
  if (const auto found = shown_.find(id); found != shown_.end()) {
    found->second.notification->show();
  }
}

std::string WebNotifications::id_for(const std::string& origin, const std::string& tag) {
  if (!tag.empty()) {
    for (const auto& [id, shown] : shown_) {
      if (shown.origin == origin && shown.tag == tag) return id;
    }
  }
  return "w" + std::to_string(next_id_++);
}

void WebNotifications::click(std::string_view id) const {
  const auto found = shown_.find(id);
  if (found != shown_.end()) found->second.notification->click();
}

void WebNotifications::close(std::string_view id) {
  const auto found = shown_.find(id);
  if (found == shown_.end()) return;
  std::unique_ptr<QWebEngineNotification> notification = std::move(found->second.notification);
  shown_.erase(found);
  notification->close();
  discard(std::move(notification));
}

void WebNotifications::on_closed_by_page(const std::string& id,
                                         const QWebEngineNotification* sender) {
  const auto found = shown_.find(id);
  // A replaced or already closed one has nothing on the screen any more.
  if (found == shown_.end() || found->second.notification.get() != sender) return;
  discard(std::move(found->second.notification));
  shown_.erase(found);
  if (handlers_.closed) handlers_.closed(id);
}

void WebNotifications::discard(std::unique_ptr<QWebEngineNotification> notification) {
  if (notification) notification.release()->deleteLater();
}

}  // namespace velunor::host::qt
