#include "host/qt/web_view.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <algorithm>

namespace velunor::host::qt {

HookedPage::HookedPage(QWebEngineProfile* profile, std::string view_label, ViewHooks hooks,
                       QObject* parent)
    : QuietPage(profile, parent), view_label_(std::move(view_label)), hooks_(std::move(hooks)) {
  connect(this, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) { on_new_window_requested(request); });
  if (hooks_.title_changed) {
    connect(this, &QWebEnginePage::titleChanged, this,
            [this](const QString& title) { hooks_.title_changed(title.toStdString()); });
  }
  if (hooks_.page_load) {
    connect(this, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) { on_loading_changed(info); });
    // A committed navigation shows its address before its load ends; one
    // that is cancelled or handed over never does.
    connect(this, &QWebEnginePage::urlChanged, this, [this] {
      if (loads_in_flight_ > 0) document_replaced_ = true;
    });
    // A dead renderer took the document with it: whatever loads next is a
    // new one, which must say it is ready.
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this] {
      report_load(PageLoadPhase::started);
      report_load(PageLoadPhase::finished);
    });
  }
}

void HookedPage::on_loading_changed(const QWebEngineLoadingInfo& info) {
  switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
      if (loads_in_flight_++ == 0) document_replaced_ = false;
      report_load(PageLoadPhase::started);
      return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus:
      // A document or an error page now fills the view.
      loads_in_flight_ = std::max(loads_in_flight_ - 1, 0);
      document_replaced_ = true;
      report_load(PageLoadPhase::finished);
      return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
      // Cancelled by the policy, handed to the desktop, a download, a 204:
      // the engine stops such loads before anything replaces the document.
      loads_in_flight_ = std::max(loads_in_flight_ - 1, 0);
      if (loads_in_flight_ > 0) return;
      report_load(document_replaced_ ? PageLoadPhase::finished : PageLoadPhase::abandoned);
      return;
  }
}

void HookedPage::report_load(PageLoadPhase phase) {
  hooks_.page_load(view_label_, phase, url().toString().toStdString());
}

bool HookedPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  if (!is_main_frame || !hooks_.navigation) {
    return QuietPage::acceptNavigationRequest(url, type, is_main_frame);
  }
  const std::string target = url.toString(QUrl::FullyEncoded).toStdString();
  return hooks_.navigation(target) == NavigationDecision::proceed;
}

void HookedPage::on_new_window_requested(QWebEngineNewWindowRequest& request) {
  // A request that nobody opens is denied.
  if (!hooks_.new_window) return;
  const std::string target = request.requestedUrl().toString(QUrl::FullyEncoded).toStdString();
  if (hooks_.new_window(target) == NewWindowDecision::allow) {
    open_plain_engine_window(profile(), request);
  }
}

void open_plain_engine_window(QWebEngineProfile* profile, QWebEngineNewWindowRequest& request) {
  auto* view = new QWebEngineView();
  view->setAttribute(Qt::WA_DeleteOnClose);
  auto* page = new QuietPage(profile, view);
  view->setPage(page);
  QObject::connect(page, &QWebEnginePage::windowCloseRequested, view, &QWidget::close);
  const QRect geometry = request.requestedGeometry();
  view->resize(geometry.width() > 0 ? geometry.width() : 800,
               geometry.height() > 0 ? geometry.height() : 600);
  request.openIn(page);
  view->show();
}

}  // namespace velunor::host::qt
