#include "page_server.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace velunor::bench {
namespace {

// A request ends at its first empty line; the page needs no body.
constexpr QByteArrayView kEndOfHeaders = "\r\n\r\n";
constexpr qsizetype kLargestRequest = 64 * 1024;

}  // namespace

PageServer::PageServer(QByteArray html) {
  response_ =
      "HTTP/1.1 200 OK\r\n"
      "Content-Type: text/html; charset=utf-8\r\n"
      "Cache-Control: no-store\r\n"
      "Connection: close\r\n"
      "Content-Length: " +
      QByteArray::number(html.size()) + "\r\n\r\n" + html;
  QObject::connect(&server_, &QTcpServer::newConnection, &server_,
                   [this] { answer_new_connections(); });
}

Result<QUrl> PageServer::listen() {
  if (!server_.listen(QHostAddress::LocalHost, 0)) {
    return make_error("the page server could not listen: " + server_.errorString().toStdString());
  }
  return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()));
}

void PageServer::answer_new_connections() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
      if (socket->property("answered").toBool()) return (void)socket->readAll();
      // Read everything so far; answer once the headers are complete.
      const QByteArray seen = socket->property("seen").toByteArray() + socket->readAll();
      if (seen.contains(kEndOfHeaders) || seen.size() > kLargestRequest) {
        socket->setProperty("answered", true);
        socket->write(response_);
        socket->disconnectFromHost();
        return;
      }
      socket->setProperty("seen", seen);
    });
  }
}

}  // namespace velunor::bench
