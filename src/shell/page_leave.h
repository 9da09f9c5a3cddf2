#pragma once

// Leaving the portal's pages for good: the program's end and a pop-out's
// close wait until the pages agree, so that a page with unsaved work can
// ask the user first (its `beforeunload`), who may choose to stay.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.h"

namespace velunor::shell {

// The page views of every portal window: the main window's first, then each
// pop-out's.
std::vector<std::string> portal_page_views(const host::Host& host);

// Asks every portal page; `then(agreed)` runs once, on the event-loop thread.
void ask_portal_pages_to_close(app::AppHandle app, std::function<void(bool agreed)> then);

// Ends the program with `code` once every portal page has agreed; when the
// user stays on one, the program goes on as it was.
void exit_when_pages_agree(app::AppHandle app, int code);

// Closes the pop-out once its page has agreed, forgotten first so that it is
// not reopened at the next start and its close goes through.
void close_popout_when_page_agrees(app::AppHandle app, std::string_view window);

}  // namespace velunor::shell
