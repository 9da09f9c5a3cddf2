// The product's installer helper settings: the release key, this package and
// architecture, and the system's package manager.

#include "config/install_update_settings.h"
#include "config/config.h"

namespace velunor::config {

install_update::InstallSettings install_update_settings() {
  install_update::InstallSettings settings;
  settings.public_key = std::string(kUpdaterPublicKey);
  settings.package_name = std::string(kDebianPackage);
  settings.architecture = std::string(kDebianArchitecture);
  settings.platform_keys.assign(kUpdatePlatformKeys.begin(), kUpdatePlatformKeys.end());
  settings.installed_version_command = {"/usr/bin/dpkg-query", "--show",
                                        "--showformat=${db:Status-Status} ${Version}",
                                        std::string(kDebianPackage)};
  settings.install_command = {"/usr/bin/apt-get", "install", "-y"};
  return settings;
}

}  // namespace velunor::config
