#pragma once

// Dutch first. Qt's own dialogs (the file chooser, printing, colours) speak
// Dutch through Qt's translations where they are installed, and Dutch is
// Qt's default language, which the engine takes for its own words in pages
// (a form's hints, the file field). Pages are asked for Dutch, then the
// system's languages: the Accept-Language header and `navigator.languages`.

class QWebEngineProfile;

namespace velunor::host::qt {

// Before the engine starts: it reads Qt's default language once.
void speak_dutch();
// After the profile's storage path, which starts its settings afresh.
void ask_pages_in_dutch(QWebEngineProfile& profile);

}  // namespace velunor::host::qt
