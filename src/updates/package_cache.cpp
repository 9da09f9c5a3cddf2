#include "updates/package_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/atomic_file.h"
#include "config/config.h"
#include "updates/regular_file.h"

namespace velunor::updates {

Result<Bytes> PackageCache::read(std::size_t cap) const {
  return read_regular_file(file(), cap);
}

Status PackageCache::keep(const Bytes& bytes) const {
  if (auto made = make_private_folder(); !made) return made;
  return write_file_atomically(
      file(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void PackageCache::discard() const {
  std::error_code ignored;
  std::filesystem::remove(file(), ignored);
}

Status PackageCache::make_private_folder() const {
  std::error_code error;
  std::filesystem::create_directories(folder_.parent_path(), error);
  if (error)
    return make_error("cannot create " + folder_.parent_path().string() + ": " + error.message());
  if (mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
    return make_error("cannot create " + folder_.string() + ": " + std::strerror(errno));
  }
  struct stat status {};
  if (lstat(folder_.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != geteuid()) {
    return make_error(folder_.string() + " is not a folder of this user");
  }
  if ((status.st_mode & 0777) != 0700 && chmod(folder_.c_str(), 0700) != 0) {
    return make_error("cannot make " + folder_.string() + " private: " + std::strerror(errno));
  }
  return {};
}

std::filesystem::path user_update_cache_folder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::filesystem::path base;
  if (cache != nullptr && cache[0] == '/') {
    base = cache;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home != nullptr ? home : "/tmp") / ".cache";
  }
  return base / std::string(config::kIdentifier) / "updates";
}

}  // namespace velunor::updates
