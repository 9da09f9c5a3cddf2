#include "host/qt/qt_host.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWebChannel>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWindow>

#include "config/config.h"
#include "config/grants.h"
#include "host/qt/page_api.h"
#include "host/qt/page_api_restore.h"
#include "shell/portal_address.h"

#include "host/qt/qt_host_helpers.h"

namespace velunor::host::qt {

void QtHost::install_page_api(QWebEnginePage& page, const std::string& view_label, bool packaged) {
  auto* channel = new QWebChannel(&page);
  auto* endpoint = new PageApiEndpoint(
      [this, view_label](const QString& document, const QString& command, const QString& args_json,
                         auto answer) {
        on_page_call(view_label, document, command, args_json, std::move(answer));
      },
      channel);
  channel->registerObject(QStringLiteral("velunorHost"), endpoint);
  page.setWebChannel(channel, QWebEngineScript::MainWorld);
  QWebEngineScript api;
  api.setName(QStringLiteral("velunor-host-api"));
  api.setSourceCode(page_api_script(packaged));
  api.setInjectionPoint(QWebEngineScript::DocumentCreation);
  api.setWorldId(QWebEngineScript::MainWorld);
  api.setRunsOnSubFrames(false);
  page.scripts().insert(api);
  restore_missing_page_api(page, api);
}

void QtHost::on_page_call(const std::string& view_label, const QString& document,
                          const QString& command, const QString& args_json,
                          std::function<void(bool ok, QString payload_json)> answer) {
  const auto fail = [&answer](const std::string& text) {
    answer(false, QString::fromStdString(json_text(text)));
  };
  auto found = view(view_label);
  if (!found) return fail(found.error());
  QWebEngineView& caller = **found;
  const auto* window = qobject_cast<const TopLevelWindow*>(caller.window());
  const std::string window_label = window != nullptr ? window->label() : std::string();
  const QUrl page_url = caller.page()->url();
  config::Caller identity{view_label, window_label, std::nullopt};
  if (page_url.scheme() != QLatin1String(config::kPackagedScheme.data())) {
    identity.page_url = page_url.toString(QUrl::FullyEncoded).toStdString();
  }
  const std::string name = command.toStdString();
  if (auto admitted = config::check_access(name, identity, shell::portal_url()); !admitted) {
    return fail(admitted.error());
  }
  if (name == config::kStartWindowDrag || name == config::kToggleMaximize) {
    auto done = run_host_operation(name, window_label, caller);
    if (!done) return fail(done.error());
    return answer(true, QStringLiteral("null"));
  }
  if (!settings_.command_handler) return fail("command " + name + " not found");
  nlohmann::json args =
      nlohmann::json::parse(args_json.toStdString(), nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) args = nlohmann::json::object();
  settings_.command_handler(
      *this,
      CommandRequest{name, std::move(args), view_label, window_label, document.toStdString()},
      [answer = std::move(answer)](Result<nlohmann::json> result) {
        if (result) {
          answer(true, QString::fromStdString(json_text(*result)));
        } else {
          answer(false, QString::fromStdString(json_text(result.error())));
        }
      });
}

Status QtHost::run_host_operation(std::string_view operation, std::string_view window_label,
                                  QWebEngineView& caller) {
  auto target = window(window_label);
  if (!target) return make_error(target.error());
  TopLevelWindow& w = **target;
  if (operation == config::kToggleMaximize) {
    if (w.isMaximized()) {
      w.showNormal();
    } else {
      w.showMaximized();
    }
    return {};
  }
  // The window manager takes the pointer for the move; the engine must see
  // the press end first, or it keeps a button down after the move.
  if (QWidget* input = caller.focusProxy()) {
    const QPointF local = input->mapFromGlobal(QCursor::pos());
    QMouseEvent release(QEvent::MouseButtonRelease, local, QCursor::pos(), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(input, &release);
  }
  if (w.windowHandle() == nullptr || !w.windowHandle()->startSystemMove()) {
    return make_error("the window manager does not move windows");
  }
  return {};
}

}  // namespace velunor::host::qt
