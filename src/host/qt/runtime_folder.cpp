#include "host/qt/runtime_folder.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace velunor::host::qt {
namespace {

// A folder of this user that nobody else may write in; with `exclusive`,
// that nobody else may enter either.
bool is_own_folder(const std::string& path, bool exclusive) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return false;
  const mode_t others = exclusive ? 077 : 022;
  return S_ISDIR(status.st_mode) && status.st_uid == geteuid() && (status.st_mode & others) == 0;
}

bool is_safe_identifier(std::string_view identifier) {
  if (identifier.empty() || identifier.starts_with('.')) return false;
  for (char c : identifier) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

// FNV-1a: a short, stable name for a profile folder's path.
std::string path_digest(const std::string& path) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : path) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

Status make_profile_folder(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) {
    std::filesystem::create_directories(folder.parent_path(), error);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      return make_error("cannot create " + folder.string() + ": " + std::strerror(errno));
    }
  }
  if (!is_own_folder(folder.string(), false)) {
    return make_error(folder.string() + " is not a folder of this user that only it may write in");
  }
  return {};
}

Result<InstancePaths> paths_in(const std::string& folder, const std::string& name) {
  InstancePaths paths{folder + "/" + name + ".socket", folder + "/" + name + ".lock"};
  if (paths.socket.size() >= sizeof(sockaddr_un{}.sun_path)) {
    return make_error("single-instance socket path too long: " + paths.socket);
  }
  return paths;
}

}  // namespace

Result<InstancePaths> instance_paths(std::string_view identifier,
                                     const std::filesystem::path& profile_folder) {
  if (!is_safe_identifier(identifier)) {
    return make_error("unusable single-instance identifier: " + std::string(identifier));
  }
  if (!profile_folder.is_absolute()) {
    return make_error("the profile folder is not an absolute path: " + profile_folder.string());
  }
  // The same folder reached through a link is the same profile.
  std::error_code error;
  std::filesystem::path profile = std::filesystem::weakly_canonical(profile_folder, error);
  if (error) profile = profile_folder.lexically_normal();
  const std::string runtime = "/run/user/" + std::to_string(geteuid());
  if (is_own_folder(runtime, true)) {
    return paths_in(runtime, std::string(identifier) + "-" + path_digest(profile.string()));
  }
  if (auto made = make_profile_folder(profile); !made) return make_error(made.error());
  return paths_in(profile.string(), std::string(identifier) + "-instance");
}

}  // namespace velunor::host::qt
