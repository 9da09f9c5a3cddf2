#pragma once

// A view: a web engine view whose page calls the view's hooks.

#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>
#include <string>

#include "host/host.h"

namespace velunor::host::qt {

// Page console output stays in the page: the desktop log is not a page's
// console. Every page the host makes is one of these.
class QuietPage : public QWebEnginePage {
  Q_OBJECT

 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                const QString&) override {}
};

class HookedPage : public QuietPage {
  Q_OBJECT

 public:
  HookedPage(QWebEngineProfile* profile, std::string view_label, ViewHooks hooks, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  // The page's dialogs and the question before leaving it: Dutch, titled
  // with the product's name instead of the page's address.
  void javaScriptAlert(const QUrl& origin, const QString& message) override;
  bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
  bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& default_value,
                        QString* result) override;

 private:
  void on_new_window_requested(QWebEngineNewWindowRequest& request);
  // The engine's own window for a request the hook allowed: no title bar,
  // this page's navigation and new-window hooks.
  void open_engine_window(QWebEngineNewWindowRequest& request);
  void on_loading_changed(const QWebEngineLoadingInfo& info);
  void report_load(PageLoadPhase phase);

  std::string view_label_;
  ViewHooks hooks_;
  // Loads started and not yet ended, and whether any of them has put a new
  // document in the view since the first of them started.
  int loads_in_flight_ = 0;
  bool document_replaced_ = false;
  // Engine windows open for the view's page and the windows it opened, one
  // count shared by all of them.
  std::shared_ptr<int> engine_windows_open_ = std::make_shared<int>(0);
  // In an engine window: whether a document other than the blank one it
  // opened with has loaded in it.
  bool in_engine_window_ = false;
  bool shows_own_document_ = false;
};

}  // namespace velunor::host::qt
