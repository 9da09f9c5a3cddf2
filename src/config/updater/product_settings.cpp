// The product's updater settings: the release endpoint and key, the system's
// trusted certificates, and the package installed by apt-get through the
// desktop's password prompt.

#include "config/config.h"
#include "config/update_settings.h"

namespace velunor::config {

updates::UpdateSettings packaged_update_settings() {
  updates::UpdateSettings settings;
  settings.endpoint = std::string(kUpdateEndpoint);
  settings.public_key = std::string(kUpdaterPublicKey);
  settings.package_name = std::string(kDebianPackage);
  settings.running_version = std::string(kVersion);
  settings.platform_keys.assign(kUpdatePlatformKeys.begin(), kUpdatePlatformKeys.end());
  settings.installer.command = {"/usr/bin/apt-get", "install", "-y"};
  settings.installer.elevate_with = "/usr/bin/pkexec";
  return settings;
}

}  // namespace velunor::config
