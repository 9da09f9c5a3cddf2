#pragma once

// A watch in the top-level document of a page view, in a script world of its
// own that the page cannot reach: when the user last pressed a key, a pointer
// or touched it, and which links it had clicked lately. A frame of another
// origin gets none of its events, so what it sees is the top-level
// document's own. Downloads read it to tell the portal's own downloads, right
// after the user's input, from the rest.

#include <QObject>
#include <functional>

#include "host/download_decision.h"

class QUrl;
class QWebEnginePage;

namespace velunor::host::qt {

void install_top_document_input_watch(QWebEnginePage& page);

// Asks the page's top-level document; `done` gets its answer, or no input
// when none comes within a second (a busy or crashed renderer). `done` runs
// once, on this thread, and never after `context` is gone.
void read_top_document_input(QWebEnginePage& page, const QUrl& download_url, QObject& context,
                             std::function<void(const TopDocumentInput&)> done);

}  // namespace velunor::host::qt
