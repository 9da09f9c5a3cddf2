#include "host/qt/packaged_scheme.h"

#include <QBuffer>
#include <QFile>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <algorithm>

#include "config/config.h"

namespace velunor::host::qt {
namespace {

QByteArray scheme_name() {
  return QByteArray(config::kPackagedScheme.data(),
                    static_cast<qsizetype>(config::kPackagedScheme.size()));
}

QByteArray content_type_for(const QString& path) {
  if (path.endsWith(".html")) return "text/html";
  if (path.endsWith(".js")) return "text/javascript";
  if (path.endsWith(".css")) return "text/css";
  if (path.endsWith(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

// The policy goes first in <head> so that it governs everything the page
// loads, its own inline content included.
QByteArray with_security_policy(QByteArray html) {
  const QByteArray meta =
      QByteArray("<meta http-equiv=\"Content-Security-Policy\" content=\"") +
      QByteArray(config::kContentSecurityPolicy.data(),
                 static_cast<qsizetype>(config::kContentSecurityPolicy.size())) +
      "\">";
  const qsizetype head = html.toLower().indexOf("<head>");
  if (head < 0) return meta + html;
  html.insert(head + 6, meta);
  return html;
}

}  // namespace

void register_packaged_scheme() {
  QWebEngineUrlScheme scheme(scheme_name());
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure: a secure context like https. Local: remote pages cannot load or
  // frame the packaged pages.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                  QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl packaged_url(const QString& path) {
  QUrl url;
  url.setScheme(QString::fromLatin1(scheme_name()));
  url.setHost(QString::fromUtf8(config::kPackagedHost.data(),
                                static_cast<qsizetype>(config::kPackagedHost.size())));
  url.setPath(path.startsWith('/') ? path : "/" + path);
  return url;
}

std::optional<PackagedAnswer> packaged_answer(const QString& path) {
  const std::string wanted = path.toStdString();
  const bool listed = std::any_of(config::kPackagedPaths.begin(), config::kPackagedPaths.end(),
                                  [&](std::string_view known) { return known == wanted; });
  if (!listed) return std::nullopt;
  QFile file(":/packaged" + path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  PackagedAnswer answer{content_type_for(path), file.readAll()};
  if (answer.content_type == "text/html") answer.body = with_security_policy(answer.body);
  return answer;
}

void PackagedSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  const QString host = QString::fromUtf8(config::kPackagedHost.data(),
                                         static_cast<qsizetype>(config::kPackagedHost.size()));
  if (job->requestMethod() != "GET" || url.host() != host) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  auto answer = packaged_answer(url.path());
  if (!answer) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(answer->body);
  job->reply(answer->content_type, buffer);
}

}  // namespace velunor::host::qt
