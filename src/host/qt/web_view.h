#pragma once

// A view: a web engine view whose page calls the view's hooks.

#include <QWebEnginePage>
#include <QWebEngineView>
#include <string>

#include "host/host.h"

namespace velunor::host::qt {

class HookedPage : public QWebEnginePage {
  Q_OBJECT

 public:
  HookedPage(QWebEngineProfile* profile, std::string view_label, ViewHooks hooks, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  // Page console output stays in the page: the desktop log is not the
  // portal's console.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                const QString&) override {}

 private:
  void on_new_window_requested(QWebEngineNewWindowRequest& request);

  std::string view_label_;
  ViewHooks hooks_;
};

// The engine's own window for in-view content opened as a new window: no
// title bar, no policy.
void open_plain_engine_window(QWebEngineProfile* profile, QWebEngineNewWindowRequest& request);

}  // namespace velunor::host::qt
