#pragma once

// A fresh folder only its owner (root, when the helper runs) can enter,
// removed with what is in it when this object ends.

#include <filesystem>
#include <utility>

#include "common/result.h"

namespace velunor::install_update {

class PrivateFolder {
 public:
  // Made under `parent` with a name nobody can guess beforehand, mode 0700.
  static Result<PrivateFolder> make(const std::filesystem::path& parent);

  PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  PrivateFolder& operator=(PrivateFolder&&) = delete;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;
};

}  // namespace velunor::install_update
