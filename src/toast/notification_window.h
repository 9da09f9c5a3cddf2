#pragma once

// The notification window: a small always-on-top window at the bottom right
// of the work area that shows the notification page's cards without taking
// the keyboard, and the native side of the cards' actions.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "commands/records.h"
#include "common/result.h"

namespace velunor::toast {

inline constexpr std::string_view kToastLabel = "toast";
inline constexpr double kToastWidth = 380;
inline constexpr double kToastMargin = 12;

// Made hidden at start-up; a failure ends start-up. A close from the window
// manager leaves it open, and the death of its page's renderer hides it.
Status create_notification_window(app::AppHandle app);

// Runs the script in the notification page, or holds it until the page has
// reported ready.
void run_toast_script(app::AppHandle app, std::string script);
// As run_toast_script, and kept as the cards the page shows.
void add_card(app::AppHandle app, const nlohmann::ordered_json& card);
void remove_card(app::AppHandle app, std::string_view card_id);
// The page has loaded: runs what waited for it, in order. A later report
// comes from a new document, which is given the cards shown again.
void toast_ready(app::AppHandle app);

// The main window is shown, not minimised and holds the keyboard focus.
bool main_window_in_foreground(host::Host& host);

// Where the window goes for a stack of `height` logical pixels on `monitor`:
// the bottom right corner of its work area, inside the margin.
struct Placement {
  host::PhysicalSize size;
  host::PhysicalPosition position;
  bool operator==(const Placement&) const = default;
};
Placement placement_for(const host::Monitor& monitor, double height);
// Sizes, places and shows the window, or hides it for a height of 0 or less.
void place_notification_window(app::AppHandle app, double height);

// The portal page's reports and the page's actions.
void report_call(app::AppHandle app, const commands::CallReport& call);
void report_notice(app::AppHandle app, const commands::Notice& notice);
void report_reply_result(app::AppHandle app, const std::string& card_id, bool ok);
void run_toast_action(app::AppHandle app, const commands::ToastAction& action);

}  // namespace velunor::toast
