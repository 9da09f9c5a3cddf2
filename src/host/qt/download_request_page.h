#pragma once

// The page a download was asked for on, or null when it has none any more:
// the frame that started it may be gone by the time its response arrives (a
// frame that sent its top page elsewhere, or that the page removed, or a
// window closed meanwhile).

class QWebEngineDownloadRequest;
class QWebEnginePage;

namespace velunor::host::qt {

QWebEnginePage* requesting_page(const QWebEngineDownloadRequest& request);

}  // namespace velunor::host::qt
