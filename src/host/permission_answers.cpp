#include "host/permission_answers.h"

#include "common/atomic_file.h"
#include "common/bounded_json.h"

namespace velunor::host {
namespace {

// Ample for every origin and feature a user could answer for; the shape is
// two levels deep.
constexpr JsonLimits kAnswersLimits{.max_bytes = 1024 * 1024, .max_depth = 2};

PermissionAnswerMap from_json(const nlohmann::json& document) {
  if (!document.is_object()) return {};
  PermissionAnswerMap answers;
  for (const auto& [origin, features] : document.items()) {
    if (!features.is_object()) return {};
    auto& by_feature = answers[origin];
    for (const auto& [feature, allowed] : features.items()) {
      if (!allowed.is_boolean()) return {};
      by_feature[feature] = allowed.get<bool>();
    }
  }
  return answers;
}

PermissionAnswerMap read_answers(const std::filesystem::path& file) {
  const auto document = read_bounded_json(file, kAnswersLimits);
  return document ? from_json(*document) : PermissionAnswerMap{};
}

}  // namespace

PermissionAnswerMap parse_permission_answers(std::string_view text) {
  const auto document = parse_bounded_json(text, kAnswersLimits);
  return document ? from_json(*document) : PermissionAnswerMap{};
}

std::string format_permission_answers(const PermissionAnswerMap& answers) {
  nlohmann::json document = nlohmann::json::object();
  for (const auto& [origin, features] : answers) {
    document[origin] = nlohmann::json::object();
    for (const auto& [feature, allowed] : features) document[origin][feature] = allowed;
  }
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<bool> PermissionAnswers::find(std::string_view origin,
                                            std::string_view feature) const {
  const PermissionAnswerMap answers = read_answers(file_);
  const auto by_origin = answers.find(origin);
  if (by_origin == answers.end()) return std::nullopt;
  const auto found = by_origin->second.find(std::string(feature));
  if (found == by_origin->second.end()) return std::nullopt;
  return found->second;
}

PermissionAnswerMap PermissionAnswers::all() const {
  return read_answers(file_);
}

void PermissionAnswers::remember(const std::string& origin, const std::string& feature,
                                 bool allowed) const {
  PermissionAnswerMap answers = read_answers(file_);
  answers[origin][feature] = allowed;
  (void)write_file_atomically(file_, format_permission_answers(answers));
}

}  // namespace velunor::host
