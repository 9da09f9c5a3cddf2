#pragma once

// Pop-out windows: opening one for a dashboard path, forgetting it when it
// closes, following the page it shows, and reopening the remembered ones at
// the next start from "popouts.json".

#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.h"
#include "common/result.h"
#include "popouts/popouts.h"

namespace velunor::popouts {

// True for "popout-" followed by a decimal number without leading zeros.
bool is_popout_label(std::string_view label);

// Opens a window for the path, or brings forward the first one already
// showing it. Runs on a task thread: it waits for the event-loop thread, but
// never while holding the list's lock. Fails with "path must be a dashboard
// path" or the host's error.
Status desktop_open_window(app::AppHandle app, const std::string& path);

// Whether a record with this label is kept: a pop-out without one has been
// forgotten on its way out.
bool is_remembered(app::AppHandle app, std::string_view label);
// Removes the records with this label and saves; nothing is written when there
// was none.
void forget_popout(app::AppHandle app, std::string_view label);
// Records the path and query the pop-out's page view now shows.
void follow_popout_path(app::AppHandle app, std::string_view label, std::string_view page_view);
// Writes the list to the data folder; called with the lock held. Failures are
// dropped: the list in memory stays as it is.
void save_popouts(const host::Host& host, const std::vector<Popout>& records);
// Reads the file and reopens its windows, in file order, unplaced. An unusable
// file counts as an empty list and stays untouched until the next save.
void load_popouts(app::AppHandle app);

}  // namespace velunor::popouts
