#pragma once

// What the installer helper is built with, compiled in and never read at
// run time: the product's in config/updater/install_update_settings.cpp; test
// builds link their own key, package manager and installed-version query.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace velunor::install_update {

struct InstallSettings {
  std::string public_key;    // base64 of the minisign public-key file
  std::string package_name;  // the one package it installs
  std::string architecture;
  std::vector<std::string> platform_keys;  // the keys a signature may name
  std::size_t size_cap = std::size_t{512} << 20;
  // Where the fresh private folder for the package's copy is made.
  std::filesystem::path work_parent = "/var/tmp";
  // Prints the installed package's status and version, as dpkg-query's
  // "${db:Status-Status} ${Version}": "installed 0.3.1".
  std::vector<std::string> installed_version_command;
  // The package manager's install command; the copy's path is added.
  std::vector<std::string> install_command;
  // Variables of the helper's own environment that the programs it runs
  // get besides a fixed one; none in the product.
  std::vector<std::string> passed_variables;
};

}  // namespace velunor::install_update
