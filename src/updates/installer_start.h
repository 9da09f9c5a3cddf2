#pragma once

// Hands a verified package to the system's installer: the bytes go into a
// private file (0600 in a fresh 0700 folder), and a detached helper process
// runs the installer on it without a shell, removes the file, waits until
// this process has ended and starts the application again, whatever the
// installer's outcome.

#include <filesystem>

#include "common/result.h"
#include "updates/update_record.h"
#include "updates/update_settings.h"

namespace velunor::updates {

// The private file's path; its name ends in ".deb" so the installer takes it
// as a package file.
Result<std::filesystem::path> write_private_installer(const Bytes& bytes);

// Returns once the helper runs on its own; this process may end at once.
Status start_detached_installer(const InstallerSettings& settings,
                                const std::filesystem::path& installer_file);

}  // namespace velunor::updates
