#include "install_update/private_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace velunor::install_update {

Result<PrivateFolder> PrivateFolder::make(const std::filesystem::path& parent) {
  std::string name = (parent / "velunor-install-XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr) {
    return make_error("cannot create a private folder in " + parent.string() + ": " +
                      std::strerror(errno));
  }
  return PrivateFolder(std::filesystem::path(name));
}

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace velunor::install_update
