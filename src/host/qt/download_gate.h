#pragma once

// Whether a page view's download may be saved: the portal's own right after
// the user's input at once (see download_decision.h); any other is asked
// about in Dutch with who asks and the file name, one question at a time, and
// an origin refused once is refused without a question for the rest of the
// session, so that a frame that keeps starting downloads cannot bury the user
// in questions.

#include <QObject>
#include <QString>
#include <functional>
#include <set>
#include <string>

#include "host/download_decision.h"

class QUrl;
class QWebEnginePage;

namespace velunor::host::qt {

class DownloadGate : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(bool allowed)>;

  // A download of another origin than the page's whose question would not
  // be asked: refused at once, before the engine writes anything.
  bool refuses_at_once(const QUrl& download_url, const QUrl& page_url) const;

  // `done` gets the answer later, once, and never after the gate is gone.
  void decide(QWebEnginePage& page, const QUrl& download_url, const QString& name, Done done);

 private:
  void settle(QWebEnginePage* page, DownloadQuestion question, const std::string& download_url,
              const std::string& page_url, const QString& name, Done done);

  bool asking_ = false;
  // Origins, or "null" for none, of downloads the user refused.
  std::set<std::string, std::less<>> refused_;
};

}  // namespace velunor::host::qt
