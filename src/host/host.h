#pragma once

// The host seam: every operation the core needs of a desktop webview host.
// Windows and views are addressed by label for each operation; the core never
// keeps a handle. The Qt host implements this for real, the fake host in
// tests/ records what the core asks.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "updates/updater.h"

namespace velunor::host {

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_area_position;  // the screen without panels and taskbars
  PhysicalSize work_area_size;
  double scale_factor = 1.0;
  bool primary = false;
};

struct WindowOptions {
  std::string label;
  std::string title;
  LogicalSize inner_size;
  LogicalSize min_inner_size;
  bool decorations = false;  // system frame and title bar
  bool centered = true;      // in the primary monitor's work area
  bool visible = true;
  bool resizable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;  // no taskbar or pager entry
  // A window that is not focusable never takes the keyboard, not even when
  // shown or clicked, until it is made focusable.
  bool focusable = true;
};

using ScriptAnswer = std::function<void(std::optional<std::string> answer)>;

// Every document in a view gets the host's script API at its creation, the
// frozen `window.__VELUNOR_HOST__`:
// - `invoke(command, args)`: a promise of the command's answer; the call
//   carries the document's identity (CommandRequest::document).
// - `deliver(document, name, entries)`: when `document` is this document's
//   identity, raises the DOM event `name` on the window once for each
//   `[sequence, detail]` entry whose sequence this document has not raised
//   yet, in the entries' order. It answers this document's identity either
//   way, so that the caller learns who got the entries.

enum class NavigationDecision { proceed, cancel };
enum class NewWindowDecision { allow, deny };
// A page's request for a new window (a link with target "_blank", a script's
// `window.open`).
struct NewWindowRequest {
  std::string url;
  // Made during a user's gesture (a click, a key) rather than by a script
  // on its own.
  bool user_initiated = false;
  // The host's windows for such requests that the asking view and the
  // windows it opened have open at this moment.
  int windows_open = 0;
};
// A load starts; it finished with a new document in the view (or an error
// page in its place); or every load since it started ended without
// replacing the document: cancelled, handed to the desktop, turned into a
// download, or answered without content. The old document is still there.
enum class PageLoadPhase { started, finished, abandoned };

// Hooks a view may carry. Unset hooks are not called; an unset navigation
// hook leaves the engine's default, and with no new-window hook no window
// opens. A window the host opens on an allowed request carries the asking
// view's navigation and new-window hooks; while it shows nothing of its own,
// a navigation the hook cancels closes it.
struct ViewHooks {
  std::function<NavigationDecision(const std::string& url)> navigation;
  std::function<NewWindowDecision(const NewWindowRequest& request)> new_window;
  std::function<void(const std::string& title)> title_changed;
  std::function<void(const std::string& view_label, PageLoadPhase phase, const std::string& url)>
      page_load;
};

struct ViewContent {
  enum class Kind { packaged, remote };
  Kind kind = Kind::remote;
  std::string location;  // packaged path ("index.html") or absolute URL

  static ViewContent packaged(std::string path) { return {Kind::packaged, std::move(path)}; }
  static ViewContent remote(std::string url) { return {Kind::remote, std::move(url)}; }
};

struct ViewOptions {
  std::string label;
  ViewContent content;
  // Runs at the creation of every document in the view's top-level frame,
  // before the document's own scripts.
  std::string startup_script;
  bool host_handles_file_drop = true;
  // The view always fills its window; position and size are then ignored.
  bool fill_window = false;
  // The view holds the window's title bar: until its page has drawn, the
  // host shows a drawing of the bar in its place.
  bool title_bar = false;
  LogicalPosition position;
  LogicalSize size;
  ViewHooks hooks;
};

// A notification a page showed through the web's Notification API, on an
// origin the user allowed to show them.
struct WebNotification {
  // The host's name for it while it is shown. A later one of the same origin
  // with the same tag replaces it under the same name.
  std::string id;
  std::string origin;  // e.g. "https://portaal.velunor.nl"
  std::string title;
  std::string body;
  // The page's image as a "data:image/png;base64," address; empty without one.
  std::string icon;
};

struct WebNotificationHandlers {
  std::function<void(const WebNotification& notification)> shown;
  // The page closed it itself (its `close()`).
  std::function<void(const std::string& id)> closed;
};

// The tray: an icon in the desktop's notification area with a menu.
struct TrayMenuItem {
  std::string id;  // empty for a separator
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;

  static TrayMenuItem separator() { return {}; }
  bool is_separator() const { return id.empty(); }
};

enum class MouseButton { left, right, middle };
enum class ButtonState { down, up };

struct TrayIconEvent {
  enum class Kind { click, double_click, enter, move, leave };
  Kind kind = Kind::click;
  MouseButton button = MouseButton::left;
  ButtonState state = ButtonState::up;
};

struct TrayOptions {
  std::string id;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = false;
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(const TrayIconEvent& event)> on_icon;
};

// An image of straight-alpha RGBA pixels, rows top to bottom.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  bool operator==(const RgbaImage&) const = default;
};

enum class WindowEventKind {
  resized,
  scale_factor_changed,
  close_requested,
  moved,
  focused,
  destroyed,
  theme_changed,
  file_drop,
};

class WindowEvent {
 public:
  explicit WindowEvent(WindowEventKind kind) : kind_(kind) {}
  WindowEventKind kind() const { return kind_; }
  // Only meaningful for close_requested: keeps the window open.
  void keep_open() { keep_open_ = true; }
  bool kept_open() const { return keep_open_; }

 private:
  WindowEventKind kind_;
  bool keep_open_ = false;
};

using WindowEventHandler = std::function<void(const std::string& window_label, WindowEvent& event)>;

class Host {
 public:
  virtual ~Host() = default;

  // Windows.
  virtual Status create_window(const WindowOptions& options) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  virtual Result<PhysicalSize> inner_size(std::string_view window) const = 0;
  virtual Result<double> scale_factor(std::string_view window) const = 0;
  virtual Status set_window_event_handler(std::string_view window, WindowEventHandler handler) = 0;
  virtual Status minimize(std::string_view window) = 0;
  virtual Status unminimize(std::string_view window) = 0;
  virtual Status maximize(std::string_view window) = 0;
  virtual Status unmaximize(std::string_view window) = 0;
  virtual Status show(std::string_view window) = 0;
  virtual Status hide(std::string_view window) = 0;
  virtual Status close(std::string_view window) = 0;
  virtual Status set_focus(std::string_view window) = 0;
  virtual Result<bool> is_maximized(std::string_view window) const = 0;
  virtual Result<bool> is_fullscreen(std::string_view window) const = 0;
  virtual Status set_fullscreen(std::string_view window, bool fullscreen) = 0;
  virtual Status set_title(std::string_view window, std::string_view title) = 0;

  // Window placement and focus, in physical pixels.
  virtual Status set_size(std::string_view window, PhysicalSize size) = 0;
  // Moves the outer top-left corner, frame included.
  virtual Status set_position(std::string_view window, PhysicalPosition position) = 0;
  virtual Status set_focusable(std::string_view window, bool focusable) = 0;
  virtual Result<bool> is_visible(std::string_view window) const = 0;
  virtual Result<bool> is_minimized(std::string_view window) const = 0;
  // Whether the window holds the keyboard focus.
  virtual Result<bool> is_focused(std::string_view window) const = 0;
  // The monitor that holds most of the window; nothing when it is unknown.
  virtual Result<std::optional<Monitor>> current_monitor(std::string_view window) const = 0;
  // The window's size with its frame, if it has one.
  virtual Result<PhysicalSize> outer_size(std::string_view window) const = 0;
  // The labels of every window that exists now, in no particular order.
  virtual std::vector<std::string> window_labels() const = 0;

  // Views.
  virtual Status add_view(std::string_view window, ViewOptions options) = 0;
  virtual bool has_view(std::string_view label) const = 0;
  // The labels of every view that exists now, in no particular order.
  virtual std::vector<std::string> view_labels() const = 0;
  virtual Status set_view_position(std::string_view view, LogicalPosition position) = 0;
  virtual Status set_view_size(std::string_view view, LogicalSize size) = 0;
  // Fire and forget: the script's result is never awaited.
  virtual Status run_script(std::string_view view, std::string script) = 0;
  // Runs an expression in the view, in order with the view's other scripts,
  // and passes its value on the event-loop thread when that is a string
  // (nothing when it is not, or the script threw). The answer may never come:
  // a page or renderer that goes away takes the script with it.
  virtual Status run_script_for_answer(std::string_view view, std::string expression,
                                       ScriptAnswer on_answer) = 0;
  virtual Status focus_view(std::string_view view) = 0;
  virtual Result<std::string> view_url(std::string_view view) const = 0;
  virtual Result<std::string> view_title(std::string_view view) const = 0;
  // Runs `handler` on the event-loop thread whenever the renderer of the
  // view's page ends other than normally (it crashed or was killed), taking
  // the document with it; packaged pages then load again by themselves.
  virtual Status set_renderer_gone_handler(std::string_view view,
                                           std::function<void()> handler) = 0;
  // Gives the pages of these views their say before they are left for good
  // (their window closed, the program ended), one after the other: a page
  // whose `beforeunload` handler objects asks the user whether to leave it.
  // Answers once, on the event-loop thread: true when every page agreed (a
  // missing view, a view without a page and a page that does not answer in
  // time agree), false as soon as the user chose to stay on one.
  virtual void ask_pages_to_close(std::vector<std::string> views,
                                  std::function<void(bool agreed)> on_answer) = 0;

  // Monitors, in physical pixels.
  virtual std::vector<Monitor> monitors() const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;

  // Web notifications: the host presents none itself, it hands each to the
  // handlers, which are set once.
  virtual void set_web_notification_handlers(WebNotificationHandlers handlers) = 0;
  // The user clicked it: the page's `click` event runs.
  virtual void click_web_notification(std::string_view id) = 0;
  // It is off the screen for good: the page's `close` event runs, and the id
  // is forgotten. Nothing for an id that is not shown.
  virtual void close_web_notification(std::string_view id) = 0;

  // Tray and unread badge.
  // The tray icon shows the application's default window icon; without one
  // the tray cannot be made.
  virtual Status create_tray(TrayOptions options) = 0;
  virtual Status set_tray_tooltip(std::string_view tray, std::string_view tooltip) = 0;
  // Whether the desktop shows tray icons now (a panel with a tray).
  virtual bool tray_host_present() const = 0;
  // The small image over the window's taskbar entry; nothing clears it.
  virtual Status set_overlay_icon(std::string_view window,
                                  const std::optional<RgbaImage>& image) = 0;
  // The count the desktop's launcher shows on the application; skipped where
  // the desktop has no such thing.
  virtual void set_launcher_count(std::uint32_t count) = 0;
  // Lets the user make this application the desktop's handler for phone
  // links; the outcome is ignored.
  virtual void offer_phone_link_handler() = 0;

  // Services.
  // Hands the URL to the desktop's default handler; the outcome is ignored.
  virtual void open_external(const std::string& url) = 0;
  virtual void exit(int code) = 0;
  virtual std::filesystem::path data_dir() const = 0;
  virtual std::filesystem::path config_dir() const = 0;
  // The platform name given to portal pages ("linux", "windows").
  virtual std::string platform() const = 0;
  // The process's command-line arguments; the first is the program path.
  virtual std::vector<std::string> arguments() const = 0;
  // The application updater registered with the builder.
  virtual updates::Updater& updater() = 0;

  // Task runner and clock.
  virtual void spawn(std::function<void()> task) = 0;
  // Like `spawn`, for work nobody waits on (the update check): it gets the
  // processor only when nothing else wants it, so it never slows the
  // windows, the start-up's first page least of all.
  virtual void spawn_in_background(std::function<void()> task) = 0;
  // Runs the callback on the event-loop thread after the delay.
  virtual void schedule(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
  virtual std::chrono::steady_clock::time_point now() const = 0;
};

// A command from a page, after the host's access check admitted it.
struct CommandRequest {
  std::string name;
  nlohmann::json args;
  std::string view_label;
  std::string window_label;
  // The calling document's own identity, as the host's script API in that
  // document gives it (empty when unknown). Each document has its own, so a
  // reload or a navigation shows as a new caller in the same view.
  std::string document = {};
};
// Called exactly once per request, possibly later and from a task thread.
using CommandReply = std::function<void(Result<nlohmann::json> answer)>;
using CommandHandler = std::function<void(Host& host, CommandRequest request, CommandReply reply)>;

// A later start of the program handed over its arguments (the first is its
// program path) and its working directory.
using SecondInstanceHandler = std::function<void(Host& host, std::vector<std::string> arguments,
                                                 std::string working_directory)>;

// The assembly side of the seam: services and the set-up step are registered
// in a fixed order, then the host is built and runs the event loop for good.
struct WindowStateStoreOptions {
  std::string file_name;
  std::vector<std::string> excluded_labels;
};

class HostBuilder {
 public:
  virtual ~HostBuilder() = default;
  virtual void register_single_instance(SecondInstanceHandler handler) = 0;
  virtual void register_window_state_store(WindowStateStoreOptions options) = 0;
  virtual void register_external_opener() = 0;
  // The updater with the packaged update settings.
  virtual void register_updater() = 0;
  virtual void register_command_handler(CommandHandler handler) = 0;
  virtual void register_setup(std::function<Status(Host& host)> setup) = 0;
  virtual Result<Host*> build() = 0;
  [[noreturn]] virtual void run_event_loop() = 0;
};

}  // namespace velunor::host
