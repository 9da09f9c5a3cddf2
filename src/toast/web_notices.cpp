#include "toast/web_notices.h"

#include <algorithm>
#include <optional>

#include "app/phone_links.h"
#include "shell/window_shell.h"
#include "toast/notification_window.h"
#include "url/url.h"

namespace velunor::toast {
namespace {

constexpr std::string_view kCardPrefix = "web:";
constexpr std::string_view kPageSuffix = "-page";

nlohmann::ordered_json text_or_null(const std::string& text) {
  if (text.empty()) return nullptr;
  return text;
}

std::string notification_id(std::string_view card_id) {
  return std::string(card_id.substr(kCardPrefix.size()));
}

std::optional<std::string> origin_of(const std::string& address) {
  const auto parsed = url::parse(address);
  if (!parsed) return std::nullopt;
  return parsed->origin();
}

// The window whose page view shows the origin: the engine does not tell
// which page sent a notification, and the main window's page is the one
// that keeps running while the portal is hidden, so it comes first.
std::optional<std::string> window_showing(const host::Host& host, const std::string& origin) {
  std::vector<std::string> views = host.view_labels();
  std::ranges::sort(views);
  const std::string main_view = shell::page_view(shell::kMainWindow);
  std::ranges::stable_partition(views, [&](const std::string& view) { return view == main_view; });
  for (const std::string& view : views) {
    if (!view.ends_with(kPageSuffix)) continue;
    const auto address = host.view_url(view);
    if (address && origin_of(*address) == origin) {
      return view.substr(0, view.size() - kPageSuffix.size());
    }
  }
  return std::nullopt;
}

void bring_sender_forward(app::AppHandle app, std::string_view card_id) {
  const auto card = app.state.toast_page.shown_card(card_id);
  const std::string origin = card ? card->value("origin", std::string()) : std::string();
  if (const auto window = window_showing(app.host, origin)) {
    app::bring_to_front(app.host, *window);
  } else {
    app::show_main_window(app);
  }
}

}  // namespace

std::string web_notice_card_id(std::string_view notification_id) {
  return std::string(kCardPrefix) + std::string(notification_id);
}

bool is_web_notice_card(std::string_view card_id) {
  return card_id.starts_with(kCardPrefix);
}

nlohmann::ordered_json web_notice_card(const host::WebNotification& notification) {
  nlohmann::ordered_json card;
  card["id"] = web_notice_card_id(notification.id);
  card["kind"] = "notice";
  card["category"] = kWebCategory;
  card["title"] = notification.title;
  card["text"] = text_or_null(notification.body);
  card["href"] = nullptr;
  card["conversationId"] = nullptr;
  card["icon"] = text_or_null(notification.icon);
  card["origin"] = origin_of(notification.origin).value_or(notification.origin);
  return card;
}

void present_web_notifications(app::AppHandle app) {
  app.host.set_web_notification_handlers({
      .shown =
          [app](const host::WebNotification& notification) {
            add_card(app, web_notice_card(notification));
          },
      .closed = [app](const std::string& id) { remove_card(app, web_notice_card_id(id)); },
  });
}

void run_web_notice_action(app::AppHandle app, const commands::ToastAction& action) {
  const std::string id = notification_id(action.id);
  const std::string& kind = action.action;
  // A web card has no reply field.
  if (kind == "focus" || kind == "draft" || kind == "reply") return;
  if (kind == "removed") {
    app.state.toast_page.forget_card(action.id);
    app.host.close_web_notification(id);
    return;
  }
  if (kind == "open") {
    app.host.click_web_notification(id);
    bring_sender_forward(app, action.id);
  }
  // Off the screen, as a desktop's own notification is once clicked.
  app.host.close_web_notification(id);
  remove_card(app, action.id);
}

}  // namespace velunor::toast
