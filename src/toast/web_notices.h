#pragma once

// Notifications that pages show through the web's Notification API, as
// notice cards of their own category in the notification window. A click on
// the card reaches the page as the notification's click and brings forward
// the window showing that page; a card that leaves the screen (closed by the
// user, timed out, pushed out, clicked) reaches it as its close.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "commands/records.h"

namespace velunor::toast {

inline constexpr std::string_view kWebCategory = "web";

std::string web_notice_card_id(std::string_view notification_id);
bool is_web_notice_card(std::string_view card_id);
// A notice card: the page's title, body and image, and the origin that sent
// it (which the page does not draw, and the click looks for).
nlohmann::ordered_json web_notice_card(const host::WebNotification& notification);

// From now on the host's web notifications become cards, whether or not the
// main window is in front: the page asked for each explicitly.
void present_web_notifications(app::AppHandle app);
// The card's action (`run_toast_action` hands over those of web cards).
void run_web_notice_action(app::AppHandle app, const commands::ToastAction& action);

}  // namespace velunor::toast
