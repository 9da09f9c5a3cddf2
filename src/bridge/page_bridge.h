#pragma once

// Desktop events into the main portal page: sent to the document that said
// it listens, kept until that document confirms it has them, and given to
// the next listening document when it does not.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_handle.h"
#include "bridge/main_page.h"

namespace velunor::bridge {

inline constexpr std::string_view kDesktopEventName = "velunor-desktop";

// The script that raises the page event for each of the delivery's events in
// the document it names, and answers the identity of the document it ran in.
// Every value crosses as a JSON literal.
std::string delivery_script(const Delivery& delivery);

// Never fails towards the caller.
void emit_desktop_event(app::AppHandle app, nlohmann::json event);
// Runs the delivery in the main page view now; the document's answer
// confirms the events or passes them on.
void dispatch_desktop_event(app::AppHandle app, Delivery delivery);
// `document` in the main page view is listening: it gets what waited for it.
void desktop_ready(app::AppHandle app, const std::string& document);
// Page-load hook of every page view: while the main page view loads, new
// events wait; once its loads end they go out again, and the document that
// receives them says whether it listens.
void mark_main_page_loading(app::AppHandle app, const std::string& view_label,
                            host::PageLoadPhase phase);

}  // namespace velunor::bridge
