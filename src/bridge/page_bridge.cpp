#include "bridge/page_bridge.h"

#include "shell/window_shell.h"

namespace velunor::bridge {
namespace {

// Longer than a slow server takes to answer a reload, short enough that an
// event held by a load that never reports its end is still worth having.
constexpr std::chrono::seconds kLongestHold{10};

// JSON allows U+2028 and U+2029 raw inside strings; older script engines end
// a line there. Their escapes read back as the same characters.
std::string escape_line_separators(std::string json) {
  static constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";
  static constexpr std::string_view kParagraphSeparator = "\xE2\x80\xA9";
  std::string escaped;
  escaped.reserve(json.size());
  for (std::size_t at = 0; at < json.size();) {
    const std::string_view rest = std::string_view(json).substr(at);
    if (rest.starts_with(kLineSeparator)) {
      escaped += "\\u2028";
      at += kLineSeparator.size();
    } else if (rest.starts_with(kParagraphSeparator)) {
      escaped += "\\u2029";
      at += kParagraphSeparator.size();
    } else {
      escaped += json[at++];
    }
  }
  return escaped;
}

std::string json_literal(const nlohmann::json& value) {
  return escape_line_separators(
      value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void deliver_handed_on(app::AppHandle app) {
  while (auto delivery = app.state.main_page.next_for_delivery()) {
    dispatch_desktop_event(app, std::move(*delivery));
  }
}

}  // namespace

std::string delivery_script(const Delivery& delivery) {
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& [sequence, event] : delivery.events) entries.push_back({sequence, event});
  return "window.__VELUNOR_HOST__?.deliver?.(" + json_literal(delivery.document) + ", '" +
         std::string(kDesktopEventName) + "', " + json_literal(entries) + ") ?? null";
}

void emit_desktop_event(app::AppHandle app, nlohmann::json event) {
  if (app.state.main_page.accept(std::move(event), app.host.now())) deliver_handed_on(app);
}

void dispatch_desktop_event(app::AppHandle app, Delivery delivery) {
  std::string script = delivery_script(delivery);
  // Without the view the script goes nowhere; the events stay until a
  // document confirms them or they grow too old.
  (void)app.host.run_script_for_answer(
      shell::page_view(shell::kMainWindow), std::move(script),
      [app, delivery = std::move(delivery)](std::optional<std::string> answering) {
        if (app.state.main_page.answered(delivery, answering, app.host.now())) {
          deliver_handed_on(app);
        }
      });
}

void desktop_ready(app::AppHandle app, const std::string& document) {
  // A caller that cannot name its document cannot confirm deliveries.
  if (document.empty()) return;
  if (app.state.main_page.mark_ready(document, app.host.now())) deliver_handed_on(app);
}

void mark_main_page_loading(app::AppHandle app, const std::string& view_label,
                            host::PageLoadPhase phase) {
  if (view_label != shell::page_view(shell::kMainWindow)) return;
  MainPage& main_page = app.state.main_page;
  if (phase == host::PageLoadPhase::started) {
    // The document that listens gets new events only once the load is over
    // (a reload's events are for the document it brings), or once it has
    // taken too long: the document still confirms what it gets.
    const std::uint64_t hold = main_page.hold();
    app.host.schedule(kLongestHold, [app, hold] {
      if (app.state.main_page.release_hold(hold, app.host.now())) deliver_handed_on(app);
    });
  } else if (main_page.release(app.host.now())) {
    deliver_handed_on(app);
  }
}

}  // namespace velunor::bridge
