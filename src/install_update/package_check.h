#pragma once

// The installer helper's own checks of the package it is handed: it trusts
// nothing the caller verified. The package is read (never through a
// symbolic link, at most the size cap) into a fresh root-owned private
// folder; its signature must hold for the key built into the helper and name
// this package, the given version and one of this build's platform keys; its
// control fields must say the same package, this architecture and that
// version; and that version must be newer than the installed one.

#include <filesystem>
#include <string>

#include "common/result.h"
#include "install_update/install_settings.h"
#include "install_update/private_folder.h"

namespace velunor::install_update {

struct InstallRequest {
  std::string version;       // the manifest entry's
  std::string platform_key;  // the manifest entry's
  std::string signature;     // base64 of the minisign signature file
  std::filesystem::path package_file;
};

struct CheckedPackage {
  PrivateFolder folder;
  std::filesystem::path file;  // the copy in `folder` that was checked
};

// The error says why the package is refused.
Result<CheckedPackage> check_package(const InstallSettings& settings,
                                     const InstallRequest& request);

}  // namespace velunor::install_update
