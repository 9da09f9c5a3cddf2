#include "fake_host.h"

#include <cmath>

namespace velunor::testing {

Status FakeHost::record(std::string_view operation, std::string_view label) const {
  calls.push_back(std::string(operation) + " " + std::string(label));
  if (failing_operations.count(std::string(operation)) != 0) {
    return make_error(std::string(operation) + " failed");
  }
  return {};
}

FakeWindow* FakeHost::window(std::string_view label) {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : &it->second;
}

const FakeWindow* FakeHost::window(std::string_view label) const {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : &it->second;
}

bool FakeHost::fire(const std::string& label, host::WindowEventKind kind) {
  FakeWindow* target = window(label);
  if (target == nullptr || !target->handler) return false;
  host::WindowEvent event(kind);
  auto handler = target->handler;
  handler(label, event);
  if (kind == host::WindowEventKind::close_requested && !event.kept_open()) {
    windows.erase(label);
    std::erase_if(views, [&](const auto& entry) { return entry.second.window == label; });
  }
  return event.kept_open();
}

void FakeHost::crash_renderer(const std::string& label) {
  auto it = views.find(label);
  if (it == views.end() || !it->second.renderer_gone) return;
  auto handler = it->second.renderer_gone;
  handler();
}

void FakeHost::advance(std::chrono::milliseconds by) {
  const auto until = now_ + by;
  while (!timers_.empty() && timers_.begin()->first <= until) {
    auto node = timers_.extract(timers_.begin());
    now_ = node.key();
    node.mapped()();
  }
  now_ = until;
}

void FakeHost::run_spawned_tasks() {
  while (!spawned_.empty()) {
    auto task = std::move(spawned_.front());
    spawned_.pop_front();
    task();
  }
}

std::vector<std::string> FakeHost::scripts_in(const std::string& view) const {
  auto it = views.find(view);
  return it == views.end() ? std::vector<std::string>{} : it->second.scripts;
}

Status FakeHost::create_window(const host::WindowOptions& options) {
  if (auto status = record("create_window", options.label); !status) return status;
  if (windows.count(options.label) != 0) return make_error("window exists: " + options.label);
  FakeWindow created;
  created.options = options;
  created.scale = next_scale_factor;
  created.inner = {
      static_cast<std::uint32_t>(std::lround(options.inner_size.width * created.scale)),
      static_cast<std::uint32_t>(std::lround(options.inner_size.height * created.scale))};
  created.visible = options.visible;
  created.focusable = options.focusable;
  if (!monitor_list.empty()) created.monitor = monitor_list.front();
  created.title = options.title;
  windows.emplace(options.label, std::move(created));
  return {};
}

bool FakeHost::has_window(std::string_view label) const {
  return window(label) != nullptr;
}

Result<host::PhysicalSize> FakeHost::inner_size(std::string_view label) const {
  if (auto status = record("inner_size", label); !status) return make_error(status.error());
  const FakeWindow* found = window(label);
  if (found == nullptr) return make_error("no window");
  return found->inner;
}

Result<double> FakeHost::scale_factor(std::string_view label) const {
  if (auto status = record("scale_factor", label); !status) return make_error(status.error());
  const FakeWindow* found = window(label);
  if (found == nullptr) return make_error("no window");
  return found->scale;
}

Status FakeHost::set_window_event_handler(std::string_view label, host::WindowEventHandler h) {
  FakeWindow* found = window(label);
  if (found == nullptr) return make_error("no window");
  found->handler = std::move(h);
  return {};
}

// Operations on a window that record the call, honour a planned failure and
// then change the fake window's state.
#define FAKE_WINDOW_OPERATION(name, effect)                         \
  Status FakeHost::name(std::string_view label) {                   \
    if (auto status = record(#name, label); !status) return status; \
    FakeWindow* w = window(label);                                  \
    if (w == nullptr) return make_error("no window");               \
    effect;                                                         \
    return {};                                                      \
  }

FAKE_WINDOW_OPERATION(minimize, w->minimized = true)
FAKE_WINDOW_OPERATION(unminimize, w->minimized = false)
FAKE_WINDOW_OPERATION(maximize, w->maximized = true)
FAKE_WINDOW_OPERATION(unmaximize, w->maximized = false)
FAKE_WINDOW_OPERATION(show, w->visible = true)
FAKE_WINDOW_OPERATION(hide, w->visible = false)
FAKE_WINDOW_OPERATION(set_focus, w->focused = true)
#undef FAKE_WINDOW_OPERATION

Status FakeHost::close(std::string_view label) {
  if (auto status = record("close", label); !status) return status;
  if (window(label) == nullptr) return make_error("no window");
  fire(std::string(label), host::WindowEventKind::close_requested);
  return {};
}

Result<bool> FakeHost::is_maximized(std::string_view label) const {
  if (auto status = record("is_maximized", label); !status) return make_error(status.error());
  const FakeWindow* found = window(label);
  if (found == nullptr) return make_error("no window");
  return found->maximized;
}

Result<bool> FakeHost::is_fullscreen(std::string_view label) const {
  if (auto status = record("is_fullscreen", label); !status) return make_error(status.error());
  const FakeWindow* found = window(label);
  if (found == nullptr) return make_error("no window");
  return found->fullscreen;
}

Status FakeHost::set_fullscreen(std::string_view label, bool fullscreen) {
  if (auto status = record(fullscreen ? "fullscreen_on" : "fullscreen_off", label); !status) {
    return status;
  }
  FakeWindow* found = window(label);
  if (found == nullptr) return make_error("no window");
  found->fullscreen = fullscreen;
  return {};
}

Status FakeHost::set_title(std::string_view label, std::string_view title) {
  if (auto status = record("set_title", label); !status) return status;
  FakeWindow* found = window(label);
  if (found == nullptr) return make_error("no window");
  found->title = std::string(title);
  return {};
}

Status FakeHost::set_size(std::string_view label, host::PhysicalSize size) {
  if (auto status = record("set_size", label); !status) return status;
  FakeWindow* found = window(label);
  if (found == nullptr) return make_error("no window");
  found->inner = size;
  return {};
}

Status FakeHost::set_position(std::string_view label, host::PhysicalPosition position) {
  if (auto status = record("set_position", label); !status) return status;
  FakeWindow* found = window(label);
  if (found == nullptr) return make_error("no window");
  found->position = position;
  return {};
}

Status FakeHost::set_focusable(std::string_view label, bool focusable) {
  if (auto status = record(focusable ? "focusable_on" : "focusable_off", label); !status) {
    return status;
  }
  FakeWindow* found = window(label);
  if (found == nullptr) return make_error("no window");
  found->focusable = focusable;
  return {};
}

// Queries that record the call, honour a planned failure and read one field.
#define FAKE_WINDOW_QUERY(name, field)                                                  \
  Result<bool> FakeHost::name(std::string_view label) const {                           \
    if (auto status = record(#name, label); !status) return make_error(status.error()); \
    const FakeWindow* found = window(label);                                            \
    if (found == nullptr) return make_error("no window");                               \
    return found->field;                                                                \
  }

FAKE_WINDOW_QUERY(is_visible, visible)
FAKE_WINDOW_QUERY(is_minimized, minimized)
FAKE_WINDOW_QUERY(is_focused, focused)
#undef FAKE_WINDOW_QUERY

Result<std::optional<host::Monitor>> FakeHost::current_monitor(std::string_view label) const {
  if (auto status = record("current_monitor", label); !status) return make_error(status.error());
  const FakeWindow* found = window(label);
  if (found == nullptr) return make_error("no window");
  return found->monitor;
}

Result<host::PhysicalSize> FakeHost::outer_size(std::string_view label) const {
  if (auto status = record("outer_size", label); !status) return make_error(status.error());
  const FakeWindow* found = window(label);
  if (found == nullptr) return make_error("no window");
  return found->outer.value_or(found->inner);
}

std::vector<std::string> FakeHost::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& entry : windows) labels.push_back(entry.first);
  return labels;
}

Status FakeHost::add_view(std::string_view window_label, host::ViewOptions options) {
  if (auto status = record("add_view", options.label); !status) return status;
  if (window(window_label) == nullptr) return make_error("no window");
  if (views.count(options.label) != 0) return make_error("view exists");
  FakeView created;
  created.window = std::string(window_label);
  created.position = options.position;
  created.size = options.size;
  created.url = options.content.location;
  const std::string label = options.label;
  created.options = std::move(options);
  views.emplace(label, std::move(created));
  return {};
}

std::vector<std::string> FakeHost::view_labels() const {
  std::vector<std::string> labels;
  for (const auto& entry : views) labels.push_back(entry.first);
  return labels;
}

bool FakeHost::has_view(std::string_view label) const {
  return views.count(label) != 0;
}

Status FakeHost::set_view_position(std::string_view label, host::LogicalPosition position) {
  if (auto status = record("set_view_position", label); !status) return status;
  auto it = views.find(label);
  if (it == views.end()) return make_error("no view");
  it->second.position = position;
  return {};
}

Status FakeHost::set_view_size(std::string_view label, host::LogicalSize size) {
  if (auto status = record("set_view_size", label); !status) return status;
  auto it = views.find(label);
  if (it == views.end()) return make_error("no view");
  it->second.size = size;
  return {};
}

Status FakeHost::run_script(std::string_view label, std::string script) {
  if (auto status = record("run_script", label); !status) return status;
  auto it = views.find(label);
  if (it == views.end()) return make_error("no view");
  it->second.scripts.push_back(std::move(script));
  if (on_run_script) on_run_script(label);
  return {};
}

Status FakeHost::run_script_for_answer(std::string_view label, std::string expression,
                                       host::ScriptAnswer on_answer) {
  if (auto status = record("run_script", label); !status) return status;
  auto it = views.find(label);
  if (it == views.end()) return make_error("no view");
  it->second.scripts.push_back(expression);
  answers_awaited.push_back({std::string(label), std::move(expression), std::move(on_answer)});
  if (on_run_script) on_run_script(label);
  return {};
}

Status FakeHost::focus_view(std::string_view label) {
  if (auto status = record("focus_view", label); !status) return status;
  if (views.count(label) == 0) return make_error("no view");
  return {};
}

Result<std::string> FakeHost::view_url(std::string_view label) const {
  auto it = views.find(label);
  if (it == views.end()) return make_error("no view");
  return it->second.url;
}

Result<std::string> FakeHost::view_title(std::string_view label) const {
  auto it = views.find(label);
  if (it == views.end()) return make_error("no view");
  return it->second.title;
}

Status FakeHost::set_renderer_gone_handler(std::string_view label, std::function<void()> handler) {
  auto it = views.find(label);
  if (it == views.end()) return make_error("no view");
  it->second.renderer_gone = std::move(handler);
  return {};
}

host::Monitor FakeHost::default_monitor() {
  host::Monitor primary;
  primary.name = "fake";
  primary.size = {2560, 1440};
  primary.work_area_size = {2560, 1400};
  primary.primary = true;
  return primary;
}

std::vector<host::Monitor> FakeHost::monitors() const {
  return monitor_list;
}

std::optional<host::Monitor> FakeHost::primary_monitor() const {
  for (const host::Monitor& monitor : monitor_list) {
    if (monitor.primary) return monitor;
  }
  return std::nullopt;
}

Status FakeHost::create_tray(host::TrayOptions options) {
  if (auto status = record("create_tray", options.id); !status) return status;
  if (trays.count(options.id) != 0) return make_error("tray exists");
  const std::string id = options.id;
  FakeTray tray{std::move(options), {}};
  tray.tooltip = tray.options.tooltip;
  trays.emplace(id, std::move(tray));
  return {};
}

Status FakeHost::set_tray_tooltip(std::string_view id, std::string_view tooltip) {
  if (auto status = record("set_tray_tooltip", id); !status) return status;
  auto it = trays.find(id);
  if (it == trays.end()) return make_error("no tray");
  it->second.tooltip = std::string(tooltip);
  return {};
}

Status FakeHost::set_overlay_icon(std::string_view label,
                                  const std::optional<host::RgbaImage>& image) {
  if (auto status = record("set_overlay_icon", label); !status) return status;
  if (window(label) == nullptr) return make_error("no window");
  overlays[std::string(label)] = image;
  return {};
}

void FakeHost::open_external(const std::string& url) {
  opened_externally.push_back(url);
}

void FakeHost::ask_pages_to_close(std::vector<std::string> page_views,
                                  std::function<void(bool agreed)> on_answer) {
  std::string joined;
  for (const std::string& view : page_views) joined += (joined.empty() ? "" : ",") + view;
  (void)record("ask_pages_to_close", joined);
  if (hold_page_answers) {
    page_questions.push_back({std::move(page_views), std::move(on_answer)});
    return;
  }
  on_answer(pages_agree);
}

void FakeHost::exit(int code) {
  exit_code = code;
}

void FakeHost::spawn(std::function<void()> task) {
  spawned_.push_back(std::move(task));
}

void FakeHost::schedule(std::chrono::milliseconds delay, std::function<void()> callback) {
  timers_.emplace(now_ + delay, std::move(callback));
}

}  // namespace velunor::testing
