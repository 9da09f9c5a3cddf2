#include "host/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace velunor::host {
namespace {

bool is_absolute(const std::optional<std::string>& path) {
  return path && !path->empty() && path->front() == '/';
}

}  // namespace

Result<std::filesystem::path> home_folder(const EnvironmentLookup& environment,
                                          const AccountHomeLookup& account_home) {
  if (auto home = environment("HOME"); is_absolute(home)) return std::filesystem::path(*home);
  if (auto home = account_home(); is_absolute(home)) return std::filesystem::path(*home);
  return make_error(
      "no home folder: HOME is not an absolute path and the password database has none for this "
      "user");
}

Result<std::filesystem::path> xdg_base_folder(std::string_view variable,
                                              std::string_view below_home,
                                              const EnvironmentLookup& environment,
                                              const AccountHomeLookup& account_home) {
  if (auto folder = environment(variable); is_absolute(folder)) {
    return std::filesystem::path(*folder);
  }
  auto home = home_folder(environment, account_home);
  if (!home) return home;
  return *home / below_home;
}

std::optional<std::string> process_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return value;
}

std::optional<std::string> password_database_home() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  for (;;) {
    const int status = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
    if (status == ERANGE && buffer.size() < 1024 * 1024) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (status != 0 || found == nullptr || entry.pw_dir == nullptr) return std::nullopt;
    return std::string(entry.pw_dir);
  }
}

Result<std::filesystem::path> home_folder() {
  return home_folder(process_environment, password_database_home);
}

Result<std::filesystem::path> xdg_base_folder(std::string_view variable,
                                              std::string_view below_home) {
  return xdg_base_folder(variable, below_home, process_environment, password_database_home);
}

Status export_home_folder() {
  auto home = home_folder();
  if (!home) return make_error(home.error());
  if (process_environment("HOME") == home->string()) return {};
  if (setenv("HOME", home->c_str(), 1) != 0) return make_error("cannot set HOME");
  return {};
}

}  // namespace velunor::host
