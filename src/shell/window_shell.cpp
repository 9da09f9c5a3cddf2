#include "shell/window_shell.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "bridge/page_bridge.h"
#include "config/config.h"
#include "popouts/popout_windows.h"
#include "shell/page_leave.h"
#include "shell/portal_address.h"

namespace velunor::shell {
namespace {

struct WindowSizes {
  host::LogicalSize inner;
  host::LogicalSize minimum;
};

WindowSizes sizes_for(bool popout) {
  if (popout) return {{900, 820}, {420, 500}};
  return {{1440, 900}, {900, 500}};
}

std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void tell_bar_title(host::Host& host, std::string_view window, const std::string& title) {
  const std::string bar = bar_view(window);
  if (host.has_view(bar)) {
    (void)host.run_script(bar, "window.velunorBar?.setTitle(" + json_string(title) + ")");
  }
}

host::ViewHooks page_view_hooks(app::AppHandle app, const std::string& window) {
  host::ViewHooks hooks;
  hooks.navigation = [&host = app.host, portal = portal_url()](const std::string& target) {
    return decide_navigation(host, target, portal);
  };
  hooks.new_window = [&host = app.host](const host::NewWindowRequest& request) {
    return decide_new_window(host, request);
  };
  hooks.title_changed = [app, window](const std::string& title) {
    on_page_title_changed(app, window, title);
  };
  hooks.page_load = [app](const std::string& view_label, host::PageLoadPhase phase,
                          const std::string&) {
    bridge::mark_main_page_loading(app, view_label, phase);
  };
  return hooks;
}

}  // namespace

std::string bar_startup_script(bool popout) {
  return std::string("window.__VELUNOR_POPOUT__ = ") + (popout ? "true" : "false") + ";";
}

std::string page_startup_script(std::string_view platform, bool popout) {
  nlohmann::ordered_json desktop;
  desktop["platform"] = std::string(platform);
  desktop["popout"] = popout;
  desktop["version"] = std::string(config::kVersion);
  return "window.__VELUNOR_DESKTOP__ = Object.freeze(" + desktop.dump() + ");";
}

Status build_portal_window(app::AppHandle app, const std::string& label,
                           std::optional<std::string_view> dashboard_path) {
  const bool popout = is_popout(label);
  const WindowSizes sizes = sizes_for(popout);
  host::Host& host = app.host;

  host::WindowOptions window;
  window.label = label;
  window.title = "Velunor";
  window.inner_size = sizes.inner;
  window.min_inner_size = sizes.minimum;
  window.decorations = false;
  window.centered = true;
  if (auto created = host.create_window(window); !created) return created;

  auto physical = host.inner_size(label);
  if (!physical) return make_error(physical.error());
  auto scale = host.scale_factor(label);
  if (!scale) return make_error(scale.error());
  const double width = physical->width / *scale;
  const double height = physical->height / *scale;

  host::ViewOptions bar;
  bar.label = bar_view(label);
  bar.content = host::ViewContent::packaged("index.html");
  bar.startup_script = bar_startup_script(popout);
  bar.host_handles_file_drop = true;
  bar.title_bar = true;
  bar.hooks.page_load = [app, label](const std::string&, host::PageLoadPhase phase,
                                     const std::string&) {
    if (phase == host::PageLoadPhase::finished) on_bar_loaded(app, label);
  };
  bar.position = {0, 0};
  bar.size = {width, BAR_HEIGHT};
  if (auto added = host.add_view(label, std::move(bar)); !added) return added;

  const url::Url address = dashboard_path ? resolve_page_url(*dashboard_path) : portal_url();
  host::ViewOptions page;
  page.label = page_view(label);
  page.content = host::ViewContent::remote(address.href());
  page.startup_script = page_startup_script(host.platform(), popout);
  page.host_handles_file_drop = false;
  page.position = {0, BAR_HEIGHT};
  page.size = {width, std::max(height - BAR_HEIGHT, 0.0)};
  page.hooks = page_view_hooks(app, label);
  if (auto added = host.add_view(label, std::move(page)); !added) return added;

  (void)host.set_window_event_handler(
      label, [app](const std::string& event_window, host::WindowEvent& event) {
        handle_window_event(app, event_window, event);
      });
  layout_views(app, label);
  return {};
}

void layout_views(app::AppHandle app, std::string_view window) {
  host::Host& host = app.host;
  auto physical = host.inner_size(window);
  auto scale = host.scale_factor(window);
  if (!physical || !scale) return;
  const double width = physical->width / *scale;
  const double height = physical->height / *scale;
  const std::string bar = bar_view(window);
  if (host.has_view(bar)) {
    (void)host.set_view_position(bar, {0, 0});
    (void)host.set_view_size(bar, {width, BAR_HEIGHT});
  }
  const std::string page = page_view(window);
  if (host.has_view(page)) {
    (void)host.set_view_position(page, {0, BAR_HEIGHT});
    (void)host.set_view_size(page, {width, std::max(height - BAR_HEIGHT, 0.0)});
  }
}

void push_window_state(app::AppHandle app, std::string_view window) {
  host::Host& host = app.host;
  const std::string bar = bar_view(window);
  if (!host.has_view(bar)) return;
  const auto maximized = host.is_maximized(window);
  const auto fullscreen = host.is_fullscreen(window);
  nlohmann::ordered_json state;
  state["fullscreen"] = fullscreen.ok() && *fullscreen;
  state["maximized"] = maximized.ok() && *maximized;
  state["popout"] = is_popout(window);
  (void)host.run_script(bar, "window.velunorBar?.setWindowState(" + state.dump() + ")");
}

void handle_window_event(app::AppHandle app, const std::string& window, host::WindowEvent& event) {
  switch (event.kind()) {
    case host::WindowEventKind::resized:
    case host::WindowEventKind::scale_factor_changed:
      layout_views(app, window);
      push_window_state(app, window);
      return;
    case host::WindowEventKind::close_requested:
      if (is_popout(window)) {
        // Forgotten once its page agreed to be left; until then it stays.
        if (popouts::is_remembered(app, window)) {
          event.keep_open();
          close_popout_when_page_agrees(app, window);
        }
      } else {
        event.keep_open();
        // Hidden, the tray brings it back; without a tray only the taskbar
        // or dock can, so it is minimised there instead.
        if (app.host.tray_host_present()) {
          (void)app.host.hide(window);
        } else {
          (void)app.host.minimize(window);
        }
      }
      return;
    default:
      return;
  }
}

void on_bar_loaded(app::AppHandle app, const std::string& window) {
  push_window_state(app, window);
  auto title = app.host.view_title(page_view(window));
  if (title && !title->empty()) tell_bar_title(app.host, window, *title);
}

void on_page_title_changed(app::AppHandle app, const std::string& window,
                           const std::string& title) {
  host::Host& host = app.host;
  if (!host.has_window(window)) return;
  (void)host.set_title(window, title);
  tell_bar_title(host, window, title);
  if (is_popout(window)) popouts::follow_popout_path(app, window, page_view(window));
}

void portal_nav(app::AppHandle app, std::string_view window, std::string_view action) {
  host::Host& host = app.host;
  const std::string page = page_view(window);
  if (!host.has_view(page)) return;
  std::string script;
  if (action == "back") {
    script = "history.back()";
  } else if (action == "forward") {
    script = "history.forward()";
  } else if (action == "reload") {
    script = "location.reload()";
  } else if (action == "home") {
    script = "location.href = " + json_string(portal_url().href());
  } else {
    return;
  }
  (void)host.run_script(page, std::move(script));
  (void)host.focus_view(page);
}

void window_action(app::AppHandle app, std::string_view window, std::string_view action) {
  host::Host& host = app.host;
  if (action == "minimize") {
    (void)host.minimize(window);
  } else if (action == "maximize") {
    const auto maximized = host.is_maximized(window);
    (void)(maximized.ok() && *maximized ? host.unmaximize(window) : host.maximize(window));
  } else if (action == "fullscreen") {
    const auto fullscreen = host.is_fullscreen(window);
    (void)host.set_fullscreen(window, !(fullscreen.ok() && *fullscreen));
    layout_views(app, window);
  } else if (action == "close") {
    if (is_popout(window)) {
      close_popout_when_page_agrees(app, window);
      return;
    }
    (void)host.hide(window);
  }
  push_window_state(app, window);
}

}  // namespace velunor::shell
