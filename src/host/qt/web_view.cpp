#include "host/qt/web_view.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <algorithm>

#include "host/qt/page_dialogs.h"
#include "host/qt/page_leave.h"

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

void HookedPage::javaScriptAlert(const QUrl& /*origin*/, const QString& message) {
  show_page_alert(page_dialog_parent(*this), message);
}

bool HookedPage::javaScriptConfirm(const QUrl& /*origin*/, const QString& message) {
  if (is_leave_page_question(message)) return answer_leave_question(*this);
  return ask_page_confirm(page_dialog_parent(*this), message);
}

bool HookedPage::javaScriptPrompt(const QUrl& /*origin*/, const QString& message,
                                  const QString& default_value, QString* result) {
  auto typed = ask_page_prompt(page_dialog_parent(*this), message, default_value);
  if (!typed) return false;
  *result = std::move(*typed);
  return true;
}

bool HookedPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  if (!is_main_frame || !hooks_.navigation) {
    return QuietPage::acceptNavigationRequest(url, type, is_main_frame);
  }
  const std::string target = url.toString(QUrl::FullyEncoded).toStdString();
  if (hooks_.navigation(target) == NavigationDecision::proceed) return true;
  // Its page went to the desktop: an engine window with nothing else to show
  // would stand empty, or be written into by its opener.
  if (in_engine_window_ && !shows_own_document_) {
    if (auto* window = QWebEngineView::forPage(this)) {
      QMetaObject::invokeMethod(
          window, [window] { window->close(); }, Qt::QueuedConnection);
    }
  }
  return false;
}

void HookedPage::on_new_window_requested(QWebEngineNewWindowRequest& request) {
  // A request that nobody opens is denied.
  if (!hooks_.new_window) return;
  const NewWindowRequest described{
      request.requestedUrl().toString(QUrl::FullyEncoded).toStdString(), request.isUserInitiated(),
      *engine_windows_open_};
  if (hooks_.new_window(described) == NewWindowDecision::allow) open_engine_window(request);
}

void HookedPage::open_engine_window(QWebEngineNewWindowRequest& request) {
  auto* view = new QWebEngineView();
  view->setAttribute(Qt::WA_DeleteOnClose);
  ViewHooks hooks;
  hooks.navigation = hooks_.navigation;
  hooks.new_window = hooks_.new_window;
  auto* page = new HookedPage(profile(), view_label_, std::move(hooks), view);
  page->engine_windows_open_ = engine_windows_open_;
  page->in_engine_window_ = true;
  connect(page, &QWebEnginePage::loadFinished, page, [page](bool ok) {
    if (ok && page->url() != QUrl(QStringLiteral("about:blank"))) page->shows_own_document_ = true;
  });
  ++*engine_windows_open_;
  connect(view, &QObject::destroyed, [count = engine_windows_open_] { --*count; });
  view->setPage(page);
  connect(page, &QWebEnginePage::windowCloseRequested, view, &QWidget::close);
  const QRect geometry = request.requestedGeometry();
  view->resize(geometry.width() > 0 ? geometry.width() : 800,
               geometry.height() > 0 ? geometry.height() : 600);
  request.openIn(page);
  view->show();
}

}  // namespace velunor::host::qt
