#include "host/qt/unread_surfaces.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QPainter>
#include <QVariantMap>

namespace velunor::host::qt {

QIcon icon_with_overlay(const QIcon& icon, const RgbaImage& overlay) {
  // Straight alpha, R G B A in memory: Qt's RGBA8888 layout.
  const QImage badge = QImage(overlay.pixels.data(), static_cast<int>(overlay.width),
                              static_cast<int>(overlay.height), static_cast<int>(overlay.width * 4),
                              QImage::Format_RGBA8888)
                           .copy();
  QIcon composed;
  for (const QSize& size : icon.availableSizes()) {
    QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize half = image.size() / 2;
    painter.drawImage(
        QRect(QPoint(image.width() - half.width(), image.height() - half.height()), half), badge);
    painter.end();
    composed.addPixmap(QPixmap::fromImage(image));
  }
  return composed;
}

void send_launcher_count(std::uint32_t count) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage update = QDBusMessage::createSignal(
      QStringLiteral("/com/velunor/portal/launcher"),
      QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
  QVariantMap properties;
  properties.insert(QStringLiteral("count"), static_cast<qint64>(count));
  properties.insert(QStringLiteral("count-visible"), count > 0);
  update << QStringLiteral("application://velunor-portal.desktop") << properties;
  bus.send(update);
}

}  // namespace velunor::host::qt
