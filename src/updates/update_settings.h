#pragma once

// What the real updater is built with. The product's values are compiled
// into the executable (config/update_settings.h); nothing changes them at
// run time.

#include <chrono>
#include <cstddef>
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
  // The package installer and its fixed arguments; the private file's path
  // is the one argument added.
  std::vector<std::string> command;
  // Through this program (the desktop's password prompt) unless already root.
  std::string elevate_with;
  // Started once the installer has ended; empty: this executable again.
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
  InstallerSettings installer;
};

}  // namespace velunor::updates
