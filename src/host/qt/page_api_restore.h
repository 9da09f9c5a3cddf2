#pragma once

// Now and then the engine starts a renderer without the page's own scripts
// (seen for the renderer that replaces a dead one, and for a pop-out's new
// renderer while another page's renderer starts again): every document of
// the view then lacks the page API (window.__VELUNOR_HOST__) until its
// renderer is replaced, so the portal can call no command and gets no
// desktop event, and the notification page never reports ready. Each
// document that loads is checked; one without the API gets the script again
// and is loaded again. That brings the API back after a crash; a pop-out's
// new renderer stays without it (three loads in vain), which only a new
// renderer would cure.

class QWebEnginePage;
class QWebEngineScript;

namespace velunor::host::qt {

// `api` is the script as it was inserted into the page's scripts.
void restore_missing_page_api(QWebEnginePage& page, const QWebEngineScript& api);

}  // namespace velunor::host::qt
