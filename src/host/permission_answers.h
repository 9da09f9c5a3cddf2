#pragma once

// The user's remembered answers to pages' permission requests: per origin
// and feature, allowed or not, in one small file of the data folder. A file
// that is not exactly that shape, or larger than any such file could
// reasonably be, counts as no answers, so that the user is asked again.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velunor::host {

// origin → feature → allowed
using PermissionAnswerMap = std::map<std::string, std::map<std::string, bool>, std::less<>>;

// Empty for anything but the shape written by format_permission_answers.
PermissionAnswerMap parse_permission_answers(std::string_view text);
std::string format_permission_answers(const PermissionAnswerMap& answers);

class PermissionAnswers {
 public:
  explicit PermissionAnswers(std::filesystem::path file) : file_(std::move(file)) {}
  std::optional<bool> find(std::string_view origin, std::string_view feature) const;
  // Every answer kept, as the file holds them now.
  PermissionAnswerMap all() const;
  // Read, changed and written atomically, so answers given from several
  // windows all stay.
  void remember(const std::string& origin, const std::string& feature, bool allowed) const;

 private:
  std::filesystem::path file_;
};

}  // namespace velunor::host
