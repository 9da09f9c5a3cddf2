#pragma once

// Serves the packaged pages from the executable's resources under the
// packaged-content address, with the security policy on every HTML answer.

#include <QByteArray>
#include <QString>
#include <QWebEngineUrlSchemeHandler>
#include <optional>

namespace velunor::host::qt {

// Must run before the application object exists.
void register_packaged_scheme();

struct PackagedAnswer {
  QByteArray content_type;
  QByteArray body;
};

// The answer for a request path, or nullopt when the path is not one of the
// packaged pages.
std::optional<PackagedAnswer> packaged_answer(const QString& path);

class PackagedSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

QUrl packaged_url(const QString& path);

}  // namespace velunor::host::qt
