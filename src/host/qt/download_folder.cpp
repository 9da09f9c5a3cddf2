#include "host/qt/download_folder.h"

#include <fstream>
#include <sstream>

#include "host/home_folder.h"

namespace velunor::host::qt {

namespace {

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::filesystem::path> download_dir_from_user_dirs(
    std::string_view text, const std::filesystem::path& home) {
  constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=";
  std::optional<std::filesystem::path> found;
  std::size_t at = 0;
  while (at <= text.size()) {
    const auto end = std::min(text.find('\n', at), text.size());
    const std::string_view line = trimmed(text.substr(at, end - at));
    at = end + 1;
    if (!line.starts_with(kKey)) continue;
    std::string_view value = line.substr(kKey.size());
    // The file's own format: one double-quoted value, "$HOME/…" or absolute.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    if (value.find('"') != std::string_view::npos) continue;
    if (value == "$HOME" || value == "$HOME/") {
      found = home;
    } else if (value.starts_with("$HOME/")) {
      found = home / std::string(value.substr(6));
    } else if (value.starts_with("/")) {
      found = std::filesystem::path(std::string(value));
    }
  }
  return found;
}

Result<std::filesystem::path> user_download_folder() {
  const auto home = host::home_folder();
  if (!home) return home;
  const auto config_home = host::xdg_base_folder("XDG_CONFIG_HOME", ".config");
  if (!config_home) return config_home;
  std::ifstream file(*config_home / "user-dirs.dirs");
  if (file) {
    std::ostringstream text;
    text << file.rdbuf();
    if (auto folder = download_dir_from_user_dirs(text.str(), *home)) return *folder;
  }
  return *home / "Downloads";
}

}  // namespace velunor::host::qt
