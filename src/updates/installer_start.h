#pragma once

// Hands a verified package, kept in the user's private cache, to the root
// installer helper, which checks it once more itself. A detached helper
// process runs it without a shell (through the authorisation program unless
// already root), removes the kept package once it is installed, waits until
// this process has ended and starts the application again, whatever the
// outcome: after a refused or cancelled authorisation the kept package is
// offered again without a download.

#include <filesystem>

#include "common/result.h"
#include "updates/update_record.h"
#include "updates/update_settings.h"

namespace velunor::updates {

// Returns once the helper process runs on its own; this process may end at
// once.
Status start_detached_installer(const InstallerSettings& settings, const UpdateRecord& record,
                                const std::filesystem::path& package_file);

}  // namespace velunor::updates
