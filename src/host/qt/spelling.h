#pragma once

// Spelling in page views: Dutch always, and each of the system's languages
// for which a dictionary ships with the program. The engine reads converted
// dictionaries (<language>.bdic) from QTWEBENGINE_DICTIONARIES_PATH, else from
// qtwebengine_dictionaries next to the program; an installed program keeps
// them in ../share/velunor-portal/qtwebengine_dictionaries beside its bin
// folder, which this points the engine at when the variable is unset.

class QWebEngineProfile;

namespace velunor::host::qt {

// Before the profile is made: the engine reads the folder once.
void point_engine_at_dictionaries();
void enable_spelling(QWebEngineProfile& profile);

}  // namespace velunor::host::qt
