#include "bare_page.h"

#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "config/config.h"
#include "host/qt/packaged_scheme.h"
#include "host/qt/page_api.h"
#include "host/qt/web_view.h"
#include "product_side.h"

namespace velunor::bench {
namespace {

using host::qt::PageApiEndpoint;

QWebEngineScript document_script(const QString& name, const QString& source) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

}  // namespace

BarePage::BarePage(std::function<void()> on_call)
    : profile_(std::make_unique<QWebEngineProfile>()), view_(std::make_unique<QWebEngineView>()) {
  profile_->installUrlSchemeHandler(QByteArray(config::kPackagedScheme.data()),
                                    new host::qt::PackagedSchemeHandler(profile_.get()));
  auto* page = new host::qt::HookedPage(profile_.get(), "bare-bar", {}, view_.get());
  page->scripts().insert(document_script(QStringLiteral("velunor-startup"),
                                         QString::fromStdString(main_bar_startup_script())));

  // The product's endpoint and script, so that the one difference left is
  // what happens between the call arriving and its answer being sent.
  auto* channel = new QWebChannel(page);
  auto* endpoint = new PageApiEndpoint(
      [on_call = std::move(on_call)](const QString&, const QString&, const QString&, auto answer) {
        on_call();
        answer(true, QStringLiteral("null"));
      },
      channel);
  channel->registerObject(QStringLiteral("velunorHost"), endpoint);
  page->setWebChannel(channel, QWebEngineScript::MainWorld);
  page->scripts().insert(document_script(QStringLiteral("velunor-host-api"),
                                         host::qt::page_api_script(/*with_drag_region=*/true)));

  view_->setPage(page);
  view_->setWindowTitle(QStringLiteral("bare channel"));
  view_->setGeometry(0, 0, 1440, static_cast<int>(title_bar_height()));
  view_->show();
  page->load(host::qt::packaged_url(QStringLiteral("index.html")));
}

}  // namespace velunor::bench
