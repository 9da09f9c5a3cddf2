// install-update: installs an update of the application, as root, through
// the system's authorisation program. It installs nothing but a newer,
// vendor-signed build of this one package, checked here from scratch (see
// package_check.h); everything else is refused with one line on standard
// error and a non-zero exit.
//
//   install-update VERSION PLATFORM_KEY SIGNATURE PACKAGE_FILE

#include <cstdio>
#include <string>
#include <vector>

#include "config/install_update_settings.h"
#include "install_update/arguments.h"
#include "install_update/package_check.h"
#include "install_update/run_program.h"

namespace {

using namespace velunor::install_update;

int say(const std::string& line, int status) {
  std::fprintf(stderr, "install-update: %s\n", line.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 1 + kArgumentCount) {
    return say("usage: install-update VERSION PLATFORM_KEY SIGNATURE PACKAGE_FILE", kBadArguments);
  }
  const InstallSettings settings = velunor::config::install_update_settings();
  const InstallRequest request{argv[1], argv[2], argv[3], argv[4]};
  auto package = check_package(settings, request);
  if (!package) return say("refused: " + package.error(), kRefused);

  std::vector<std::string> words = settings.install_command;
  words.push_back(package->file.string());
  auto installed = run_program({std::move(words), false, settings.passed_variables});
  if (!installed) return say(installed.error(), kInstallFailed);
  if (installed->exit_status != 0) {
    return say("the package manager failed: " + installed->description, kInstallFailed);
  }
  return 0;
}
