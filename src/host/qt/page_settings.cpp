#include "host/qt/page_settings.h"

#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace velunor::host::qt {

void apply_page_view_settings(QWebEnginePage& page) {
  QWebEngineSettings& settings = *page.settings();
  settings.setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  settings.setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
  settings.setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  settings.setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
}

}  // namespace velunor::host::qt
