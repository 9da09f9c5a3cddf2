#include "host/qt/runtime_folder.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velunor::host::qt {
namespace {

bool is_private_folder(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return false;
  return S_ISDIR(status.st_mode) && status.st_uid == geteuid() && (status.st_mode & 077) == 0;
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

Result<std::string> private_folder(const std::string& name) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && runtime[0] == '/' && is_private_folder(runtime)) {
    return std::string(runtime);
  }
  const std::string fallback = "/tmp/" + name;
  if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
    return make_error("cannot create " + fallback + ": " + std::strerror(errno));
  }
  if (!is_private_folder(fallback)) {
    return make_error(fallback + " is not a folder private to this user");
  }
  return fallback;
}

}  // namespace

Result<InstancePaths> instance_paths(std::string_view identifier) {
  if (!is_safe_identifier(identifier)) {
    return make_error("unusable single-instance identifier: " + std::string(identifier));
  }
  const std::string name = std::string(identifier) + "-" + std::to_string(geteuid());
  auto folder = private_folder(name);
  if (!folder) return make_error(folder.error());
  InstancePaths paths{*folder + "/" + name + ".socket", *folder + "/" + name + ".lock"};
  if (paths.socket.size() >= sizeof(sockaddr_un{}.sun_path)) {
    return make_error("single-instance socket path too long: " + paths.socket);
  }
  return paths;
}

}  // namespace velunor::host::qt
