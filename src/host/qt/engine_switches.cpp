#include "host/qt/engine_switches.h"

#include <QtGlobal>
#include <vector>

namespace velunor::host::qt {
namespace {

constexpr std::string_view kIntensiveWakeUpThrottling = "IntensiveWakeUpThrottling";

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t\n", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find_first_of(" \t\n", start), text.size());
    found.emplace_back(text.substr(start, end - start));
    at = end;
  }
  return found;
}

// The engine takes switches with one dash or two.
bool is_disable_features(std::string_view word) {
  if (word.starts_with("--")) {
    word.remove_prefix(2);
  } else if (word.starts_with("-")) {
    word.remove_prefix(1);
  } else {
    return false;
  }
  return word.starts_with("disable-features=");
}

}  // namespace

std::string with_feature_disabled(std::string_view flags, std::string_view feature) {
  std::vector<std::string> switches = words(flags);
  std::string* list = nullptr;
  for (std::string& word : switches) {
    if (is_disable_features(word)) list = &word;
  }
  if (list == nullptr) {
    switches.push_back("--disable-features=" + std::string(feature));
  } else if (!list->ends_with('=')) {
    *list += "," + std::string(feature);
  } else {
    *list += std::string(feature);
  }
  std::string joined;
  for (const std::string& word : switches) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  return joined;
}

EngineSwitches::EngineSwitches() {
  const char* variable = kEngineFlagsVariable.data();
  if (qEnvironmentVariableIsSet(variable)) users_ = qgetenv(variable);
  const std::string flags = with_feature_disabled(
      users_ ? std::string_view(users_->constData(), static_cast<std::size_t>(users_->size()))
             : std::string_view(),
      kIntensiveWakeUpThrottling);
  qputenv(variable, QByteArray::fromStdString(flags));
}

EngineSwitches::~EngineSwitches() {
  const char* variable = kEngineFlagsVariable.data();
  if (users_) {
    qputenv(variable, *users_);
  } else {
    qunsetenv(variable);
  }
}

}  // namespace velunor::host::qt
