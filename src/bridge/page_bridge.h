#pragma once

// Desktop events into the main portal page: delivered at once while the page
// is ready, held while it loads, flushed when it calls desktop_ready.

#include <string>

#include <nlohmann/json.hpp>

#include "app/app_handle.h"

namespace velunor::bridge {

// The script that raises the page event; the event crosses as a JSON literal.
std::string desktop_event_script(const nlohmann::json& event);

// Never fails towards the caller.
void emit_desktop_event(app::AppHandle app, nlohmann::json event);
// Runs the event script in the main page view now; a missing view or a
// refused script loses the event.
void dispatch_desktop_event(app::AppHandle app, const nlohmann::json& event);
// The main page is listening: flush what waited for it.
void desktop_ready(app::AppHandle app);
// Page-load hook of every page view: while the main page view loads, events
// wait. A new document listens once it calls desktop_ready; when the loads
// end without replacing the document, the one that was ready listens still.
void mark_main_page_loading(app::AppHandle app, const std::string& view_label,
                            host::PageLoadPhase phase);

}  // namespace velunor::bridge
