#include "host/qt/download_gate.h"

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "host/address_origin.h"
#include "host/qt/download_question.h"
#include "host/qt/top_document_input.h"

namespace velunor::host::qt {
namespace {

std::string address_of(const QUrl& url) {
  return url.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

bool DownloadGate::refuses_at_once(const QUrl& download_url, const QUrl& page_url) const {
  const std::string download = address_of(download_url);
  if (top_document_input_matters(download, address_of(page_url))) return false;
  return asking_ || refused_.contains(origin_of(download).value_or("null"));
}

void DownloadGate::decide(QWebEnginePage& page, const QUrl& download_url, const QString& name,
                          Done done) {
  const std::string download = address_of(download_url);
  const std::string page_url = address_of(page.url());
  if (!top_document_input_matters(download, page_url)) {
    settle(&page, DownloadQuestion::other_origin, download, page_url, name, std::move(done));
    return;
  }
  QPointer<QWebEnginePage> alive(&page);
  read_top_document_input(page, download_url, *this,
                          [this, alive, download, page_url, name,
                           done = std::move(done)](const TopDocumentInput& input) mutable {
                            settle(alive, download_question(download, page_url, input), download,
                                   page_url, name, std::move(done));
                          });
}

void DownloadGate::settle(QWebEnginePage* page, DownloadQuestion question,
                          const std::string& download_url, const std::string& page_url,
                          const QString& name, Done done) {
  if (question == DownloadQuestion::none) {
    done(true);
    return;
  }
  const std::optional<std::string> asker =
      origin_of(question == DownloadQuestion::without_gesture ? page_url : download_url);
  const std::string key = asker.value_or("null");
  // Without its page there is nobody to ask for.
  if (asking_ || refused_.contains(key) || page == nullptr) {
    done(false);
    return;
  }
  asking_ = true;
  QPointer<DownloadGate> self(this);
  ask_to_save_download(QWebEngineView::forPage(page),
                       QString::fromStdString(download_question_text(question, asker.value_or(""),
                                                                     name.toStdString())),
                       [self, key, done = std::move(done)](bool allowed) {
                         if (!self) return;
                         self->asking_ = false;
                         if (!allowed) self->refused_.insert(key);
                         done(allowed);
                       });
}

}  // namespace velunor::host::qt
