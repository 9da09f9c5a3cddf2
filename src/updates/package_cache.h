#pragma once

// The verified package, kept in a folder of the user's cache that only the
// user can enter (0700; the file 0600), from the download until it is
// installed or no longer offered. A cancelled authorisation restarts the
// application, which then offers the kept package again without a download,
// once it verifies against the manifest's entry once more.

#include <filesystem>

#include "common/result.h"
#include "updates/update_record.h"

namespace velunor::updates {

class PackageCache {
 public:
  explicit PackageCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Where the kept package is, the file the installer helper is given.
  std::filesystem::path file() const { return folder_ / "velunor-portal-update.deb"; }
  // The kept bytes, at most `cap`; an error when there are none.
  Result<Bytes> read(std::size_t cap) const;
  // Replaces the kept package with `bytes` at once, in the private folder
  // (made when missing).
  Status keep(const Bytes& bytes) const;
  void discard() const;

 private:
  Status make_private_folder() const;

  std::filesystem::path folder_;
};

// The user's cache folder for updates: $XDG_CACHE_HOME (or ~/.cache), then
// the application's identifier, then "updates".
std::filesystem::path user_update_cache_folder();

}  // namespace velunor::updates
