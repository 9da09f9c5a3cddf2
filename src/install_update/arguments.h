#pragma once

// The installer helper's command line, shared by the helper and the updater
// that starts it:
//   install-update VERSION PLATFORM_KEY SIGNATURE PACKAGE_FILE
// the manifest entry's version and platform key, the base64 text of the
// package's minisign signature file, and the package the updater verified.

namespace velunor::install_update {

inline constexpr int kArgumentCount = 4;

// Exit statuses besides 0 (installed). One line on standard error says why.
inline constexpr int kRefused = 1;
inline constexpr int kBadArguments = 2;
inline constexpr int kInstallFailed = 3;  // the package manager failed

}  // namespace velunor::install_update
