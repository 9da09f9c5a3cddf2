#include "updates/own_executable.h"

#include <unistd.h>

#include <string>

namespace velunor::updates {

std::filesystem::path own_executable() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  path.resize(static_cast<std::size_t>(length));
  return path;
}

}  // namespace velunor::updates
