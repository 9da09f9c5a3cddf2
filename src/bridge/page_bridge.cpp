#include "bridge/page_bridge.h"

#include "shell/window_shell.h"

namespace velunor::bridge {
namespace {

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

void deliver_handed_on(app::AppHandle app) {
  while (auto event = app.state.main_page.next_for_delivery()) {
    dispatch_desktop_event(app, *event);
  }
}

}  // namespace

std::string desktop_event_script(const nlohmann::json& event) {
  const std::string json = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "window.dispatchEvent(new CustomEvent('velunor-desktop', { detail: " +
         escape_line_separators(json) + " }))";
}

void emit_desktop_event(app::AppHandle app, nlohmann::json event) {
  if (app.state.main_page.accept(std::move(event), app.host.now())) deliver_handed_on(app);
}

void dispatch_desktop_event(app::AppHandle app, const nlohmann::json& event) {
  // Without the view the host drops the script, and with it the event.
  (void)app.host.run_script(shell::page_view(shell::kMainWindow), desktop_event_script(event));
}

void desktop_ready(app::AppHandle app) {
  if (app.state.main_page.mark_ready(app.host.now())) deliver_handed_on(app);
}

void mark_main_page_loading(app::AppHandle app, const std::string& view_label,
                            host::PageLoadPhase phase) {
  if (view_label != shell::page_view(shell::kMainWindow)) return;
  MainPage& main_page = app.state.main_page;
  switch (phase) {
    case host::PageLoadPhase::started:
      main_page.mark_not_ready();
      return;
    case host::PageLoadPhase::finished:
      main_page.mark_document_replaced();
      return;
    case host::PageLoadPhase::abandoned:
      if (main_page.resume_if_unreplaced(app.host.now())) deliver_handed_on(app);
      return;
  }
}

}  // namespace velunor::bridge
