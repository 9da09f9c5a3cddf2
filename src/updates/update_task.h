#pragma once

// The background update task: a pass at once, then one every six hours on
// the host's clock. A pass that finds a newer release downloads it, keeps it
// in PendingUpdate and tells every title bar.

#include <chrono>
#include <string>
#include <string_view>

#include "app/app_handle.h"

namespace velunor::updates {

inline constexpr std::chrono::seconds kCheckInterval{21600};

// Starts the task on the host's task runner; nobody waits for it.
void start_update_task(app::AppHandle app);

// One pass: nothing while an update waits; otherwise check, download, store
// and notify, or one "update check failed: " line on the standard error.
void run_update_pass(app::AppHandle app);

// The script that offers `version` in a title bar.
std::string update_notification_script(std::string_view version);

}  // namespace velunor::updates
