#pragma once

// What a page view may use of the desktop: microphone, camera, screen sharing
// and notifications, asked for by an allowed portal origin, are put to the
// user once per origin and feature in a Dutch dialog, and the answer is kept
// (host/permission_answers.h); screen sharing is asked every time. Saved
// answers on notifications are given to the page before it loads. The same
// requests from any other origin, also from a subframe, are denied without
// asking, as is every other feature.

#include <filesystem>

class QWebEnginePage;

namespace velunor::host::qt {

void install_permission_requests(QWebEnginePage& page, std::filesystem::path answers_file);

}  // namespace velunor::host::qt
