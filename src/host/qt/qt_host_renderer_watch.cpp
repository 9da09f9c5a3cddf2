#include <QWebEngineView>

#include "host/qt/qt_host.h"

namespace velunor::host::qt {

Status QtHost::set_renderer_gone_handler(std::string_view label, std::function<void()> handler) {
  return on_main_thread([&]() -> Status {
    auto found = view(label);
    if (!found) return make_error(found.error());
    // The view passes on its page's report, also for a page it is given
    // later, which views here get only when it is to load.
    QObject::connect(
        *found, &QWebEngineView::renderProcessTerminated, *found,
        [handler = std::move(handler)](QWebEnginePage::RenderProcessTerminationStatus status, int) {
          if (status != QWebEnginePage::NormalTerminationStatus) handler();
        });
    return {};
  });
}

}  // namespace velunor::host::qt
