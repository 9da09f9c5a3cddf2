#pragma once

// What the real updater is built with. The product's values are compiled
// into the executable (config/update_settings.h); nothing changes them at
// run time.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace velunor::updates {

struct TransferLimits {
  std::string ca_file;  // empty: the system's trusted certificates
  std::chrono::milliseconds connect_timeout{20'000};
  // A transfer slower than stall_bytes_per_second for stall_time is given up.
  long stall_bytes_per_second = 1024;
  std::chrono::seconds stall_time{30};
  std::chrono::seconds total_timeout{900};
};

struct InstallerSettings {
  // The root helper that checks the package itself and installs it; it is
  // given the release's version, platform key and signature and the file.
  std::string helper;
  // Through this program (the system's authorisation prompt) unless already root.
  std::string elevate_with;
  // Started once the helper has ended; empty: this executable again.
  std::string restart_program;
};

struct UpdateSettings {
  std::string endpoint;
  std::string public_key;  // base64 of a minisign public-key file
  // The package name a release's signature must name.
  std::string package_name;
  std::string running_version;
  std::vector<std::string> platform_keys;  // most specific first
  TransferLimits limits;
  std::size_t manifest_cap = 1 << 20;
  std::size_t installer_cap = std::size_t{512} << 20;
  // Where the verified package waits, private to the user, until it is
  // installed: an update not installed this time (a cancelled
  // authorisation) is offered again after the restart without a download.
  std::filesystem::path cache_folder;
  InstallerSettings installer;
};

}  // namespace velunor::updates
