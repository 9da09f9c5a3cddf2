#pragma once

// What a page view may use of the desktop: microphone, camera, screen sharing
// and notifications, asked for by an allowed portal origin, are put to the
// user once per origin and feature in a Dutch dialog, and the answer is kept
// in the data folder (a file that cannot be read means "ask again"). The same
// requests from any other origin, also from a subframe, are denied without
// asking, as is every other feature.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class QWebEnginePage;

namespace velunor::host::qt {

// The remembered answers, one file in the data folder.
class PermissionAnswers {
 public:
  explicit PermissionAnswers(std::filesystem::path file) : file_(std::move(file)) {}
  std::optional<bool> find(const std::string& origin, std::string_view feature) const;
  // Read, changed and written atomically, so answers given from several
  // windows all stay.
  void remember(const std::string& origin, std::string_view feature, bool allowed) const;

 private:
  std::filesystem::path file_;
};

void install_permission_requests(QWebEnginePage& page, std::filesystem::path answers_file);

}  // namespace velunor::host::qt
