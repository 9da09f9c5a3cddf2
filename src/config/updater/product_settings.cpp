// The product's updater settings: the release endpoint and key, the system's
// trusted certificates, the user's cache for the verified package, and the
// installer helper run as root through the system's authorisation prompt.

#include "config/config.h"
#include "config/update_settings.h"
#include "updates/package_cache.h"

namespace velunor::config {

updates::UpdateSettings packaged_update_settings() {
  updates::UpdateSettings settings;
  settings.endpoint = std::string(kUpdateEndpoint);
  settings.public_key = std::string(kUpdaterPublicKey);
  settings.package_name = std::string(kDebianPackage);
  settings.running_version = std::string(kVersion);
  settings.platform_keys.assign(kUpdatePlatformKeys.begin(), kUpdatePlatformKeys.end());
  settings.cache_folder = updates::user_update_cache_folder();
  settings.installer.helper = std::string(kInstallHelper);
  settings.installer.elevate_with = "/usr/bin/pkexec";
  return settings;
}

}  // namespace velunor::config
