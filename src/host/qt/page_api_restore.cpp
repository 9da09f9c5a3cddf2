#include "host/qt/page_api_restore.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "config/config.h"

namespace velunor::host::qt {
namespace {

// A page whose documents keep coming without the API is left as it is after
// this many loads in a row, rather than loaded again for ever.
constexpr int kMostAttempts = 3;

bool gets_api(const QUrl& url) {
  const QString scheme = url.scheme();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
         scheme == QLatin1String(config::kPackagedScheme.data());
}

class PageApiRestore : public QObject {
 public:
  PageApiRestore(QWebEnginePage& page, QWebEngineScript api)
      : QObject(&page), page_(page), api_(std::move(api)) {
    connect(&page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
      if (ok && gets_api(page_.url())) check(page_.url());
    });
  }

 private:
  void check(const QUrl& address) {
    page_.runJavaScript(QStringLiteral("typeof window.__VELUNOR_HOST__"),
                        QWebEngineScript::MainWorld,
                        [self = QPointer<PageApiRestore>(this), address](const QVariant& type) {
                          // No answer: the renderer went, and the next load is
                          // checked instead.
                          if (self && type.isValid()) self->on_checked(type.toString(), address);
                        });
  }

  void on_checked(const QString& type, const QUrl& address) {
    if (type == QLatin1String("object")) {
      attempts_ = 0;
      return;
    }
    if (attempts_ >= kMostAttempts) return;
    ++attempts_;
    // Taken out and put back, the script is sent to the renderer the page
    // has now; the document loaded again then gets it.
    page_.scripts().remove(api_);
    page_.scripts().insert(api_);
    page_.load(address);
  }

  QWebEnginePage& page_;
  const QWebEngineScript api_;
  int attempts_ = 0;
};

}  // namespace

void restore_missing_page_api(QWebEnginePage& page, const QWebEngineScript& api) {
  new PageApiRestore(page, api);
}

}  // namespace velunor::host::qt
