#include "toast/notification_window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/phone_links.h"
#include "bridge/page_bridge.h"
#include "shell/window_shell.h"
#include "toast/cards.h"
#include "toast/web_notices.h"

namespace velunor::toast {
namespace {

std::string compact_json(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_string(std::string_view text) {
  return compact_json(nlohmann::ordered_json(std::string(text)));
}

// Rounded half away from zero, then held inside [low, high].
double scaled(double logical, double scale, double low, double high) {
  return std::clamp(std::round(logical * scale), low, high);
}

std::int32_t to_int32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::optional<host::Monitor> monitor_for_placement(const host::Host& host) {
  if (host.has_window(shell::kMainWindow)) {
    if (auto current = host.current_monitor(shell::kMainWindow); current && current->has_value()) {
      return **current;
    }
  }
  return host.primary_monitor();
}

std::string add_script(const nlohmann::ordered_json& card) {
  return "window.velunorToast?.add(" + compact_json(card) + ")";
}

nlohmann::json text_or_null(const std::optional<std::string>& value) {
  if (!value) return nullptr;
  return *value;
}

}  // namespace

Status create_notification_window(app::AppHandle app) {
  host::WindowOptions window;
  window.label = std::string(kToastLabel);
  window.title = "Velunor meldingen";
  window.inner_size = {kToastWidth, 120};
  window.min_inner_size = {0, 0};
  window.decorations = false;
  window.centered = false;
  window.visible = false;
  window.resizable = false;
  window.always_on_top = true;
  window.skip_taskbar = true;
  window.focusable = false;
  if (auto created = app.host.create_window(window); !created) return created;
  // A close from the window manager (Alt+F4, a taskbar's close) would take
  // the page, and every later card, for the rest of the session; the window
  // has no close control of its own, and hiding it would leave its cards
  // hanging in an unseen page. Cards close through their own actions.
  if (auto handled = app.host.set_window_event_handler(
          kToastLabel,
          [](const std::string&, host::WindowEvent& event) {
            if (event.kind() == host::WindowEventKind::close_requested) event.keep_open();
          });
      !handled) {
    return handled;
  }

  host::ViewOptions view;
  view.label = std::string(kToastLabel);
  view.content = host::ViewContent::packaged("toast.html");
  view.host_handles_file_drop = true;
  view.fill_window = true;
  view.position = {0, 0};
  view.size = window.inner_size;
  if (auto added = app.host.add_view(kToastLabel, std::move(view)); !added) return added;
  // The dead page leaves an empty box on top of everything while it loads
  // again. Hidden until the new page, given its cards again when it reports
  // ready, reports their height.
  return app.host.set_renderer_gone_handler(kToastLabel,
                                            [app] { place_notification_window(app, 0); });
}

void run_toast_script(app::AppHandle app, std::string script) {
  if (!app.state.toast_page.queue_unless_ready(script)) return;
  (void)app.host.run_script(kToastLabel, std::move(script));
}

void add_card(app::AppHandle app, const nlohmann::ordered_json& card) {
  std::string script = add_script(card);
  if (!app.state.toast_page.add_card(card, script)) return;
  (void)app.host.run_script(kToastLabel, std::move(script));
}

void remove_card(app::AppHandle app, std::string_view card_id) {
  std::string script = "window.velunorToast?.remove(" + json_string(card_id) + ")";
  if (!app.state.toast_page.remove_card(card_id, script)) return;
  (void)app.host.run_script(kToastLabel, std::move(script));
}

void toast_ready(app::AppHandle app) {
  ToastPage::Readiness readiness = app.state.toast_page.mark_ready();
  if (!app.host.has_view(kToastLabel)) return;
  for (std::string& script : readiness.waiting) {
    (void)app.host.run_script(kToastLabel, std::move(script));
  }
  for (const nlohmann::ordered_json& card : readiness.cards_again) {
    (void)app.host.run_script(kToastLabel, add_script(card));
  }
}

bool main_window_in_foreground(host::Host& host) {
  if (!host.has_window(shell::kMainWindow)) return false;
  const auto visible = host.is_visible(shell::kMainWindow);
  if (!visible || !*visible) return false;
  if (const auto minimized = host.is_minimized(shell::kMainWindow); minimized && *minimized) {
    return false;
  }
  const auto focused = host.is_focused(shell::kMainWindow);
  return focused && *focused;
}

Placement placement_for(const host::Monitor& monitor, double height) {
  constexpr double kMaxSize = std::numeric_limits<std::uint32_t>::max();
  const double scale = monitor.scale_factor;
  const auto width = static_cast<std::uint32_t>(scaled(kToastWidth, scale, 0, kMaxSize));
  const auto scaled_height = static_cast<std::uint32_t>(scaled(height, scale, 0, kMaxSize));
  const auto margin = static_cast<std::int64_t>(scaled(kToastMargin, scale,
                                                       std::numeric_limits<std::int32_t>::min(),
                                                       std::numeric_limits<std::int32_t>::max()));
  const std::int64_t x =
      std::int64_t{monitor.work_area_position.x} + monitor.work_area_size.width - width - margin;
  const std::int64_t y = std::int64_t{monitor.work_area_position.y} +
                         monitor.work_area_size.height - scaled_height - margin;
  return {{width, scaled_height}, {to_int32(x), to_int32(y)}};
}

void place_notification_window(app::AppHandle app, double height) {
  host::Host& host = app.host;
  if (!host.has_window(kToastLabel)) return;
  if (!(height > 0)) {
    (void)host.set_focusable(kToastLabel, false);
    (void)host.hide(kToastLabel);
    return;
  }
  const std::optional<host::Monitor> monitor = monitor_for_placement(host);
  if (!monitor) return;
  const Placement placement = placement_for(*monitor, height);
  // Each step is tried even when the one before was refused.
  (void)host.set_size(kToastLabel, placement.size);
  (void)host.set_position(kToastLabel, placement.position);
  (void)host.show(kToastLabel);
}

void report_call(app::AppHandle app, const commands::CallReport& call) {
  const std::string card_id = call_card_id(call.call_id);
  if (call.state != "ringing") {
    remove_card(app, card_id);
    return;
  }
  if (main_window_in_foreground(app.host)) return;
  add_card(app, call_card(call));
}

void report_notice(app::AppHandle app, const commands::Notice& notice) {
  if (main_window_in_foreground(app.host)) return;
  add_card(app, notice_card(notice));
}

void report_reply_result(app::AppHandle app, const std::string& card_id, bool ok) {
  run_toast_script(app, "window.velunorToast?.replyResult(" + json_string(card_id) + ", " +
                            (ok ? "true" : "false") + ")");
}

void run_toast_action(app::AppHandle app, const commands::ToastAction& action) {
  if (is_web_notice_card(action.id)) return run_web_notice_action(app, action);
  const std::string& kind = action.action;
  if (kind == "reply") {
    if (action.conversation_id && action.text) {
      bridge::emit_desktop_event(app, {{"type", "whatsapp-reply"},
                                       {"id", action.id},
                                       {"conversationId", *action.conversation_id},
                                       {"text", *action.text}});
    }
    return;
  }
  // The page's own reports keep the cards it would be given again (after
  // its renderer died) as they are on screen. A card the page dropped by
  // itself is not removed again: that could take away one added anew since.
  if (kind == "draft") {
    if (action.text) app.state.toast_page.keep_draft(action.id, *action.text);
    return;
  }
  if (kind == "removed") {
    app.state.toast_page.forget_card(action.id);
    return;
  }
  if (kind == "focus") {
    if (!app.host.has_window(kToastLabel)) return;
    (void)app.host.set_focusable(kToastLabel, true);
    (void)app.host.set_focus(kToastLabel);
    return;
  }
  if (kind == "open") {
    app::show_main_window(app);
    if (action.href) {
      bridge::emit_desktop_event(app,
                                 {{"type", "open"}, {"href", *action.href}, {"id", action.id}});
    }
  } else if (kind == "answer") {
    app::show_main_window(app);
    bridge::emit_desktop_event(app,
                               {{"type", "call-answer"}, {"callId", text_or_null(action.call_id)}});
  } else if (kind == "decline") {
    bridge::emit_desktop_event(
        app, {{"type", "call-decline"}, {"callId", text_or_null(action.call_id)}});
  }
  remove_card(app, action.id);
}

}  // namespace velunor::toast
