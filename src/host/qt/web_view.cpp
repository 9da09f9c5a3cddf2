#include "host/qt/web_view.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>

namespace velunor::host::qt {

HookedPage::HookedPage(QWebEngineProfile* profile, std::string view_label, ViewHooks hooks,
                       QObject* parent)
    : QWebEnginePage(profile, parent),
      view_label_(std::move(view_label)),
      hooks_(std::move(hooks)) {
  connect(this, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) { on_new_window_requested(request); });
  if (hooks_.title_changed) {
    connect(this, &QWebEnginePage::titleChanged, this,
            [this](const QString& title) { hooks_.title_changed(title.toStdString()); });
  }
  if (hooks_.page_load) {
    connect(this, &QWebEnginePage::loadStarted, this, [this] {
      hooks_.page_load(view_label_, PageLoadPhase::started, url().toString().toStdString());
    });
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool) {
      hooks_.page_load(view_label_, PageLoadPhase::finished, url().toString().toStdString());
    });
  }
}

bool HookedPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  if (!is_main_frame || !hooks_.navigation) {
    return QWebEnginePage::acceptNavigationRequest(url, type, is_main_frame);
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
  auto* page = new QWebEnginePage(profile, view);
  view->setPage(page);
  QObject::connect(page, &QWebEnginePage::windowCloseRequested, view, &QWidget::close);
  const QRect geometry = request.requestedGeometry();
  view->resize(geometry.width() > 0 ? geometry.width() : 800,
               geometry.height() > 0 ? geometry.height() : 600);
  request.openIn(page);
  view->show();
}

}  // namespace velunor::host::qt
