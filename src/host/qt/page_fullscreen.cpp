#include "host/qt/page_fullscreen.h"

#include <QShortcut>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace velunor::host::qt {

void install_page_fullscreen(QWebEngineView& view) {
  QWebEnginePage* page = view.page();
  page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &view);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  escape->setEnabled(false);
  QObject::connect(escape, &QShortcut::activated, page,
                   [page] { page->triggerAction(QWebEnginePage::ExitFullScreen); });
  QObject::connect(page, &QWebEnginePage::fullScreenRequested, &view,
                   [&view, escape](QWebEngineFullScreenRequest request) {
                     QWidget* window = view.window();
                     if (request.toggleOn()) {
                       window->setWindowState(window->windowState() | Qt::WindowFullScreen);
                     } else {
                       // Maximised before stays maximised after.
                       window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
                     }
                     escape->setEnabled(request.toggleOn());
                     request.accept();
                   });
}

}  // namespace velunor::host::qt
