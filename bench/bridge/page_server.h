#pragma once

// A loopback HTTP responder that answers every request with one fixed HTML
// page, so the bench's portal page is a remote page on 127.0.0.1, as the
// grants for desktop_ready expect.

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

#include "common/result.h"

namespace velunor::bench {

class PageServer {
 public:
  explicit PageServer(QByteArray html);
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  // Starts listening on a free loopback port; answers the page's address.
  Result<QUrl> listen();

 private:
  void answer_new_connections();

  QByteArray response_;
  QTcpServer server_;
};

}  // namespace velunor::bench
