#pragma once

// The real host: frameless Qt windows holding Qt WebEngine views.

#include <QPointer>
#include <QThreadPool>
#include <QWebEngineProfile>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/qt/main_thread.h"
#include "host/qt/portal_window.h"
#include "host/qt/tray_icon.h"
#include "host/window_state_file.h"
#include "updates/release_updater.h"

class QWebEnginePage;
class QWebEngineView;

namespace velunor::host::qt {

class WebNotifications;

struct QtHostSettings {
  std::vector<std::string> arguments;
  std::optional<WindowStateStoreOptions> window_state_store;
  bool external_opener = false;
  CommandHandler command_handler;
  std::optional<updates::UpdateSettings> updater;
  // Runs on the event-loop thread when an exit is asked for, before the
  // event loop is told to end.
  std::function<void()> on_exit;
};

class QtHost final : public Host {
 public:
  explicit QtHost(QtHostSettings settings);
  ~QtHost() override;

  Status create_window(const WindowOptions& options) override;
  bool has_window(std::string_view label) const override;
  Result<PhysicalSize> inner_size(std::string_view window) const override;
  Result<double> scale_factor(std::string_view window) const override;
  Status set_window_event_handler(std::string_view window, WindowEventHandler handler) override;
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

  // Placement and focus: qt_host_placement.cpp.
  Status set_size(std::string_view window, PhysicalSize size) override;
  Status set_position(std::string_view window, PhysicalPosition position) override;
  Status set_focusable(std::string_view window, bool focusable) override;
  Result<bool> is_visible(std::string_view window) const override;
  Result<bool> is_minimized(std::string_view window) const override;
  Result<bool> is_focused(std::string_view window) const override;
  Result<std::optional<Monitor>> current_monitor(std::string_view window) const override;
  // Outer size and the window list: qt_host_window_list.cpp.
  Result<PhysicalSize> outer_size(std::string_view window) const override;
  std::vector<std::string> window_labels() const override;

  Status add_view(std::string_view window, ViewOptions options) override;
  bool has_view(std::string_view label) const override;
  std::vector<std::string> view_labels() const override;
  Status set_view_position(std::string_view view, LogicalPosition position) override;
  Status set_view_size(std::string_view view, LogicalSize size) override;
  Status run_script(std::string_view view, std::string script) override;
  Status run_script_for_answer(std::string_view view, std::string expression,
                               ScriptAnswer on_answer) override;
  Status focus_view(std::string_view view) override;
  Result<std::string> view_url(std::string_view view) const override;
  Result<std::string> view_title(std::string_view view) const override;
  // qt_host_renderer_watch.cpp.
  Status set_renderer_gone_handler(std::string_view view, std::function<void()> handler) override;
  // qt_host_page_leave.cpp.
  void ask_pages_to_close(std::vector<std::string> views,
                          std::function<void(bool agreed)> on_answer) override;

  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> primary_monitor() const override;

  // Tray and unread count: qt_host_tray.cpp.
  Status create_tray(TrayOptions options) override;
  Status set_tray_tooltip(std::string_view tray, std::string_view tooltip) override;
  bool tray_host_present() const override;
  Status set_overlay_icon(std::string_view window, const std::optional<RgbaImage>& image) override;
  void set_launcher_count(std::uint32_t count) override;
  void offer_phone_link_handler() override;

  // Web notifications: qt_host_web_notifications.cpp.
  void set_web_notification_handlers(WebNotificationHandlers handlers) override;
  void click_web_notification(std::string_view id) override;
  void close_web_notification(std::string_view id) override;

  void open_external(const std::string& url) override;
  void exit(int code) override;
  std::filesystem::path data_dir() const override;
  std::filesystem::path config_dir() const override;
  std::string platform() const override { return "linux"; }
  std::vector<std::string> arguments() const override { return settings_.arguments; }
  updates::Updater& updater() override { return *updater_; }

  void spawn(std::function<void()> task) override;
  void spawn_in_background(std::function<void()> task) override;
  void schedule(std::chrono::milliseconds delay, std::function<void()> callback) override;
  std::chrono::steady_clock::time_point now() const override;

  // Runs `handle` with the launching desktop's token for the windows it
  // brings to the front; the token is used once.
  void with_activation_token(std::string token, const std::function<void()>& handle);

  // Saves the geometry of the tracked windows; called when the loop ends.
  void save_window_states();
  // Closes every window and view before the profile goes away.
  void tear_down();
  // Shows (or makes natively, if hidden) the windows created since the last
  // call, now rather than on the next turn of the event loop.
  void realize_new_windows();

 private:
  Result<TopLevelWindow*> window(std::string_view label) const;
  Result<QWebEngineView*> view(std::string_view label) const;
  template <typename Operation>
  Status on_window(std::string_view label, Operation operation);
  template <typename Query>
  Result<bool> window_query(std::string_view label, Query query) const;
  void apply_saved_state(TopLevelWindow& window) const;
  // The window's saved zoom, for its page view's new page.
  void restore_saved_zoom(std::string_view window_label, QWebEnginePage& page) const;
  // Asks the page of views[next], then of the ones after it.
  void ask_pages_in_turn(std::vector<std::string> views, std::size_t next,
                         std::function<void(bool agreed)> on_answer);
  // A page's call through the script API: the access check, then the host's
  // own operations or the command handler.
  void on_page_call(const std::string& view_label, const QString& document,
                    const QString& command, const QString& args_json,
                    std::function<void(bool ok, QString payload_json)> answer);
  // A script for the view's next batch; an answer makes it an expression
  // whose value is passed on.
  struct QueuedScript {
    std::string text;
    ScriptAnswer answer;
  };
  Status queue_script(std::string_view view_label, QueuedScript script);
  void run_queued_scripts(const std::string& view_label);
  // Runs `action` once the first remote page has loaded and been drawn, or
  // after `latest_ms` at the latest, whichever comes first; at once when that
  // page is in already. Nothing runs once `context` is gone.
  void after_first_remote_page(QObject& context, int latest_ms, std::function<void()> action);
  void load_after_first_remote_page(QWebEnginePage& page, QUrl address, int latest_ms);
  void on_remote_page_loaded();
  void install_page_api(QWebEnginePage& page, const std::string& view_label, bool packaged);
  Status run_host_operation(std::string_view operation, std::string_view window_label,
                            QWebEngineView& caller);
  bool is_tracked(const std::string& label) const;
  std::filesystem::path window_state_file() const;

  QtHostSettings settings_;
  // The task runner's own threads. Tasks wait for the event loop; in Qt's
  // global pool they could take every thread while the event loop, drawing,
  // waits for that pool to scale an image: neither would go on.
  QThreadPool tasks_;
  // One thread at the lowest priority for work nobody waits on.
  QThreadPool background_tasks_;
  std::unique_ptr<updates::ReleaseUpdater> updater_;
  QWebEngineProfile* profile_ = nullptr;
  // Owned by the profile.
  QPointer<WebNotifications> web_notifications_;
  std::map<std::string, QPointer<TopLevelWindow>, std::less<>> windows_;
  std::map<std::string, QPointer<QWebEngineView>, std::less<>> views_;
  // Work that gives way to the first remote page's load and first frame.
  bool remote_page_load_seen_ = false;
  bool remote_page_loaded_ = false;
  std::vector<std::function<void()>> after_remote_page_;
  // Windows created in this turn of the event loop, not yet shown or made.
  std::vector<std::function<void()>> unrealized_windows_;
  SavedWindowStates saved_states_;
  std::string activation_token_;
  std::map<std::string, std::unique_ptr<TrayIcon>, std::less<>> trays_;
  // Scripts waiting for the next turn of the event loop, by view label, in
  // the order they were asked for.
  std::mutex queued_scripts_mutex_;
  std::map<std::string, std::vector<QueuedScript>, std::less<>> queued_scripts_;
};

template <typename Operation>
Status QtHost::on_window(std::string_view label, Operation operation) {
  return on_main_thread([&]() -> Status {
    auto found = window(label);
    if (!found) return make_error(found.error());
    operation(**found);
    return {};
  });
}

template <typename Query>
Result<bool> QtHost::window_query(std::string_view label, Query query) const {
  return on_main_thread([&]() -> Result<bool> {
    auto found = window(label);
    if (!found) return make_error(found.error());
    return query(**found);
  });
}

}  // namespace velunor::host::qt
