#pragma once

// A host that records what the core asks, lets a test fire window events and
// view hooks, and runs on a virtual clock.

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_updater.h"
#include "host/host.h"

namespace velunor::testing {

struct FakeWindow {
  host::WindowOptions options;
  host::PhysicalSize inner;
  double scale = 1.0;
  bool visible = true;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
  bool focused = false;
  bool focusable = true;
  host::PhysicalPosition position;
  // The monitor the window is on; nothing when the platform cannot tell.
  std::optional<host::Monitor> monitor;
  // With a frame; a frameless window measures its inner size.
  std::optional<host::PhysicalSize> outer;
  std::string title;
  host::WindowEventHandler handler;
};

struct FakeTray {
  host::TrayOptions options;
  std::string tooltip;
};

struct FakeView {
  std::string window;
  host::ViewOptions options;
  host::LogicalPosition position;
  host::LogicalSize size;
  std::vector<std::string> scripts;
  std::string url;
  std::string title;
  std::function<void()> renderer_gone;
};

class FakeHost final : public host::Host {
 public:
  // What a newly created window measures, in physical pixels at this scale.
  double next_scale_factor = 1.0;
  std::set<std::string> failing_operations;  // e.g. "is_maximized", "create_window"

  std::map<std::string, FakeWindow, std::less<>> windows;
  // The desktop's monitors; a new window is placed on the first of them.
  std::vector<host::Monitor> monitor_list = {default_monitor()};
  std::map<std::string, FakeView, std::less<>> views;
  mutable std::vector<std::string> calls;  // "operation label" in call order
  std::vector<std::string> opened_externally;
  std::map<std::string, FakeTray, std::less<>> trays;
  bool tray_host = true;
  // The overlay of each window; a cleared one is kept as nothing.
  std::map<std::string, std::optional<host::RgbaImage>, std::less<>> overlays;
  std::optional<std::uint32_t> launcher_count;
  int phone_link_offers = 0;
  std::optional<int> exit_code;
  std::vector<std::string> args = {"/usr/bin/velunor-portal"};
  // Runs after a script was recorded, as a page reacting at once would.
  std::function<void(std::string_view view)> on_run_script;
  // Scripts run for an answer (recorded among the view's scripts too), with
  // the answer for the test to give, in call order.
  struct AnswerAwaited {
    std::string view;
    std::string expression;
    host::ScriptAnswer answer;
  };
  std::deque<AnswerAwaited> answers_awaited;
  // How pages answer ask_pages_to_close: at once with `pages_agree`, or,
  // with `hold_page_answers`, later, when the test answers the question.
  bool pages_agree = true;
  bool hold_page_answers = false;
  struct PageQuestion {
    std::vector<std::string> views;
    std::function<void(bool agreed)> answer;
  };
  std::deque<PageQuestion> page_questions;

  // Fires a window event the way the platform would; returns whether the
  // handler kept the window open.
  bool fire(const std::string& window, host::WindowEventKind kind);
  // The view's renderer dies, as a crash would end it.
  void crash_renderer(const std::string& view);
  // One 2560 x 1440 primary monitor at scale 1 whose work area leaves 40
  // pixels for a panel at the bottom.
  static host::Monitor default_monitor();
  // Runs everything spawned or scheduled up to the virtual time.
  void advance(std::chrono::milliseconds by);
  void run_spawned_tasks();
  std::vector<std::string> scripts_in(const std::string& view) const;

  Status create_window(const host::WindowOptions& options) override;
  bool has_window(std::string_view label) const override;
  Result<host::PhysicalSize> inner_size(std::string_view window) const override;
  Result<double> scale_factor(std::string_view window) const override;
  Status set_window_event_handler(std::string_view window, host::WindowEventHandler h) override;
  Status minimize(std::string_view window) override;
  Status unminimize(std::string_view window) override;
  Status maximize(std::string_view window) override;
  Status unmaximize(std::string_view window) override;
  Status show(std::string_view window) override;
  Status hide(std::string_view window) override;
  Status close(std::string_view window) override;
  Status set_focus(std::string_view window) override;
  Result<bool> is_maximized(std::string_view window) const override;
  Result<bool> is_fullscreen(std::string_view window) const override;
  Status set_fullscreen(std::string_view window, bool fullscreen) override;
  Status set_title(std::string_view window, std::string_view title) override;
  Status set_size(std::string_view window, host::PhysicalSize size) override;
  Status set_position(std::string_view window, host::PhysicalPosition position) override;
  Status set_focusable(std::string_view window, bool focusable) override;
  Result<bool> is_visible(std::string_view window) const override;
  Result<bool> is_minimized(std::string_view window) const override;
  Result<bool> is_focused(std::string_view window) const override;
  Result<std::optional<host::Monitor>> current_monitor(std::string_view window) const override;
  Result<host::PhysicalSize> outer_size(std::string_view window) const override;
  std::vector<std::string> window_labels() const override;

  Status add_view(std::string_view window, host::ViewOptions options) override;
  bool has_view(std::string_view label) const override;
  std::vector<std::string> view_labels() const override;
  Status set_view_position(std::string_view view, host::LogicalPosition position) override;
  Status set_view_size(std::string_view view, host::LogicalSize size) override;
  Status run_script(std::string_view view, std::string script) override;
  Status run_script_for_answer(std::string_view view, std::string expression,
                               host::ScriptAnswer on_answer) override;
  Status focus_view(std::string_view view) override;
  Result<std::string> view_url(std::string_view view) const override;
  Result<std::string> view_title(std::string_view view) const override;
  Status set_renderer_gone_handler(std::string_view view, std::function<void()> handler) override;
  // Recorded as "ask_pages_to_close" with the views joined by commas.
  void ask_pages_to_close(std::vector<std::string> page_views,
                          std::function<void(bool agreed)> on_answer) override;

  std::vector<host::Monitor> monitors() const override;
  std::optional<host::Monitor> primary_monitor() const override;
  Status create_tray(host::TrayOptions options) override;
  Status set_tray_tooltip(std::string_view tray, std::string_view tooltip) override;
  bool tray_host_present() const override { return tray_host; }
  Status set_overlay_icon(std::string_view window,
                          const std::optional<host::RgbaImage>& image) override;
  void set_launcher_count(std::uint32_t count) override { launcher_count = count; }
  void offer_phone_link_handler() override { ++phone_link_offers; }
  // The core's handlers for web notifications, and what it asked of them:
  // "click <id>" and "close <id>" in call order.
  host::WebNotificationHandlers web_notifications;
  std::vector<std::string> web_notification_calls;
  void set_web_notification_handlers(host::WebNotificationHandlers handlers) override {
    web_notifications = std::move(handlers);
  }
  void click_web_notification(std::string_view id) override {
    web_notification_calls.push_back("click " + std::string(id));
  }
  void close_web_notification(std::string_view id) override {
    web_notification_calls.push_back("close " + std::string(id));
  }
  void open_external(const std::string& url) override;
  void exit(int code) override;
  // Empty: the data folder cannot be resolved.
  std::filesystem::path data_folder = "/tmp/velunor-fake/data";
  std::filesystem::path data_dir() const override { return data_folder; }
  std::filesystem::path config_dir() const override { return "/tmp/velunor-fake/config"; }
  std::string platform() const override { return "linux"; }
  std::vector<std::string> arguments() const override { return args; }
  FakeUpdater fake_updater;
  // Another updater in place of the fake one, e.g. the real one.
  updates::Updater* other_updater = nullptr;
  updates::Updater& updater() override {
    return other_updater != nullptr ? *other_updater : fake_updater;
  }

  void spawn(std::function<void()> task) override;
  void spawn_in_background(std::function<void()> task) override { spawn(std::move(task)); }
  void schedule(std::chrono::milliseconds delay, std::function<void()> callback) override;
  std::chrono::steady_clock::time_point now() const override { return now_; }

 private:
  Status record(std::string_view operation, std::string_view label) const;
  FakeWindow* window(std::string_view label);
  const FakeWindow* window(std::string_view label) const;

  std::chrono::steady_clock::time_point now_{};
  std::deque<std::function<void()>> spawned_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timers_;
};

}  // namespace velunor::testing
