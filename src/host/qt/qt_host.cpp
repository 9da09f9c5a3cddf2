#include "host/qt/qt_host.h"

#include <pthread.h>
#include <sched.h>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "config/config.h"
#include "host/qt/downloads.h"
#include "host/qt/engine_switches.h"
#include "host/qt/main_thread.h"
#include "host/qt/packaged_scheme.h"
#include "host/qt/page_language.h"
#include "host/qt/page_zoom.h"
#include "host/qt/spelling.h"
#include "host/qt/web_notifications.h"
#include "host/qt/x11_window_hints.h"

#include "host/qt/qt_host_helpers.h"

namespace velunor::host::qt {
namespace {

// The calling thread runs only when the processor is otherwise idle.
void run_at_idle_priority() {
  sched_param parameters{};
  parameters.sched_priority = 0;
  (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &parameters);
}

}  // namespace

QtHost::QtHost(QtHostSettings settings) : settings_(std::move(settings)) {
  background_tasks_.setMaxThreadCount(1);
  point_engine_at_dictionaries();
  // Before the engine starts, which takes its own language from Qt's then.
  speak_dutch();
  {
    // Read as the engine starts, which the first profile does.
    const EngineSwitches switches;
    profile_ = new QWebEngineProfile(QStringLiteral("velunor"));
  }
  const std::filesystem::path engine_data = data_dir() / "webengine";
  profile_->setPersistentStoragePath(QString::fromStdString(engine_data.string()));
  profile_->setCachePath(QString::fromStdString((engine_data / "cache").string()));
  // After the storage path: the engine keeps these among the profile's own
  // settings, which a new path starts afresh.
  enable_spelling(*profile_);
  ask_pages_in_dutch(*profile_);
  profile_->installUrlSchemeHandler(QByteArray(config::kPackagedScheme.data()),
                                    new PackagedSchemeHandler(profile_));
  new Downloads(*profile_, [this](const std::string& target) { open_external(target); });
  web_notifications_ = new WebNotifications(*profile_);
  if (settings_.window_state_store) saved_states_ = read_window_states(window_state_file());
  // Without a registered updater every check fails for want of an endpoint.
  updater_ = std::make_unique<updates::ReleaseUpdater>(
      settings_.updater.value_or(updates::UpdateSettings{}),
      [this] { on_main_thread([this] { save_window_states(); }); });
}

QtHost::~QtHost() {
  tear_down();
}

void QtHost::tear_down() {
  // Tasks still running use this host: end the update transfer and let the
  // tasks finish, serving the calls they wait for on this thread.
  updater_->stop();
  while (!tasks_.waitForDone(50) || !background_tasks_.waitForDone(50)) {
    QCoreApplication::processEvents();
  }
  views_.clear();
  // Deleting a window erases it from the map: iterate over a copy.
  const auto windows = std::exchange(windows_, {});
  for (const auto& [label, window] : windows) delete window.data();
  delete profile_;
  profile_ = nullptr;
}

std::filesystem::path QtHost::window_state_file() const {
  return config_dir() / settings_.window_state_store->file_name;
}

bool QtHost::is_tracked(const std::string& label) const {
  if (!settings_.window_state_store) return false;
  const auto& excluded = settings_.window_state_store->excluded_labels;
  return std::find(excluded.begin(), excluded.end(), label) == excluded.end();
}

Result<TopLevelWindow*> QtHost::window(std::string_view label) const {
  const auto it = windows_.find(label);
  if (it == windows_.end() || it->second.isNull()) return no_window(label);
  return it->second.data();
}

Result<QWebEngineView*> QtHost::view(std::string_view label) const {
  const auto it = views_.find(label);
  if (it == views_.end() || it->second.isNull()) return no_view(label);
  return it->second.data();
}

Status QtHost::create_window(const WindowOptions& options) {
  return on_main_thread([&]() -> Status {
    if (has_window(options.label)) return make_error("window exists: " + options.label);
    auto* created = new TopLevelWindow(options);
    created->setWindowTitle(literal_window_title(options.title));
    const QSize inner(static_cast<int>(std::lround(options.inner_size.width)),
                      static_cast<int>(std::lround(options.inner_size.height)));
    created->setMinimumSize(static_cast<int>(std::lround(options.min_inner_size.width)),
                            static_cast<int>(std::lround(options.min_inner_size.height)));
    created->resize(inner);
    if (options.centered) {
      if (QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect work_area = primary->availableGeometry();
        created->move(work_area.center() - QPoint(inner.width() / 2, inner.height() / 2));
      }
    }
    windows_.emplace(options.label, created);
    QObject::connect(created, &QObject::destroyed,
                     [this, label = options.label] { windows_.erase(label); });
    const bool tracked = is_tracked(options.label);
    if (tracked) apply_saved_state(*created);
    Qt::WindowState state = Qt::WindowNoState;
    if (const auto saved = saved_states_.find(options.label);
        tracked && saved != saved_states_.end()) {
      if (saved->second.fullscreen) {
        state = Qt::WindowFullScreen;
      } else if (saved->second.maximized) {
        state = Qt::WindowMaximized;
      }
    }
    // The native window is made once the caller has added its views (a web
    // view added to a window that already exists makes Qt create that window
    // anew, which flickers on screen): at the end of set-up, or else on the
    // next turn of the event loop.
    if (unrealized_windows_.empty()) {
      QTimer::singleShot(0, profile_, [this] { realize_new_windows(); });
    }
    unrealized_windows_.push_back(
        [this, window = QPointer<TopLevelWindow>(created), visible = options.visible, state] {
          if (window.isNull()) return;
          if (!visible) {
            // Its native window, needed for its scale factor, is made once
            // the portal page is on screen: making it costs the event-loop
            // thread time that page's first load waits for. Showing it
            // earlier makes it at once.
            after_first_remote_page(*window, kGiveWayLatestMs, [window] {
              window->winId();
              window->watch_screen_changes();
            });
            return;
          }
          if (state == Qt::WindowNoState) {
            window->show();
          } else {
            window->show_in_state(state);
          }
          window->watch_screen_changes();
        });
    return {};
  });
}

void QtHost::realize_new_windows() {
  for (auto& realize : std::exchange(unrealized_windows_, {})) realize();
}

void QtHost::apply_saved_state(TopLevelWindow& target) const {
  const auto saved = saved_states_.find(target.label());
  if (saved == saved_states_.end()) return;
  std::vector<ScreenArea> screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect area = screen->availableGeometry();
    screens.push_back({{area.x(), area.y(), static_cast<std::uint32_t>(std::max(area.width(), 0)),
                        static_cast<std::uint32_t>(std::max(area.height(), 0))},
                       screen == QGuiApplication::primaryScreen()});
  }
  const auto place = fit_to_screens(saved->second, screens);
  if (!place) return;
  target.resize(QSize(static_cast<int>(place->width), static_cast<int>(place->height))
                    .expandedTo(target.minimumSize()));
  target.move(place->x, place->y);
}

void QtHost::restore_saved_zoom(std::string_view window_label, QWebEnginePage& page) const {
  const auto saved = saved_states_.find(std::string(window_label));
  if (saved == saved_states_.end() || !saved->second.zoom || !is_tracked(saved->first)) return;
  restore_page_zoom(page, *saved->second.zoom);
}

void QtHost::save_window_states() {
  if (!settings_.window_state_store) return;
  SavedWindowStates states = saved_states_;
  for (const auto& [label, window] : windows_) {
    if (window.isNull() || !is_tracked(label)) continue;
    const bool maximized = window->isMaximized();
    const bool fullscreen = window->isFullScreen();
    QRect geometry = window->geometry();
    if ((maximized || fullscreen) && window->normalGeometry().isValid()) {
      geometry = window->normalGeometry();
    }
    SavedWindowState state;
    state.x = geometry.x();
    state.y = geometry.y();
    state.width = static_cast<std::uint32_t>(std::max(geometry.width(), 1));
    state.height = static_cast<std::uint32_t>(std::max(geometry.height(), 1));
    state.maximized = maximized;
    state.fullscreen = fullscreen;
    state.visible = window->isVisible();
    state.decorations = !window->windowFlags().testFlag(Qt::FramelessWindowHint);
    state.zoom = page_zoom_in(*window);
    states[label] = state;
  }
  (void)write_window_states(window_state_file(), states);
  saved_states_ = std::move(states);
}

bool QtHost::has_window(std::string_view label) const {
  return on_main_thread([&] { return window(label).ok(); });
}

Result<PhysicalSize> QtHost::inner_size(std::string_view label) const {
  return on_main_thread([&]() -> Result<PhysicalSize> {
    auto found = window(label);
    if (!found) return make_error(found.error());
    return physical((*found)->size(), (*found)->devicePixelRatioF());
  });
}

Result<double> QtHost::scale_factor(std::string_view label) const {
  return on_main_thread([&]() -> Result<double> {
    auto found = window(label);
    if (!found) return make_error(found.error());
    return static_cast<double>((*found)->devicePixelRatioF());
  });
}

Status QtHost::set_window_event_handler(std::string_view label, WindowEventHandler handler) {
  return on_window(label, [&](TopLevelWindow& w) { w.set_event_handler(std::move(handler)); });
}

Status QtHost::minimize(std::string_view label) {
  return on_window(label, [](TopLevelWindow& w) { w.showMinimized(); });
}

Status QtHost::unminimize(std::string_view label) {
  return on_window(label, [](TopLevelWindow& w) {
    if (w.isMinimized()) w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
  });
}

Status QtHost::maximize(std::string_view label) {
  return on_window(label, [](TopLevelWindow& w) { w.showMaximized(); });
}

Status QtHost::unmaximize(std::string_view label) {
  return on_window(label, [](TopLevelWindow& w) { w.showNormal(); });
}

Status QtHost::show(std::string_view label) {
  return on_window(label, [](TopLevelWindow& w) {
    w.show();
    // Qt maps the window where its own rounding puts it.
    w.apply_physical_geometry();
  });
}

Status QtHost::hide(std::string_view label) {
  return on_window(label, [](TopLevelWindow& w) { w.hide(); });
}

Status QtHost::close(std::string_view label) {
  return on_window(label, [](TopLevelWindow& w) { w.close(); });
}

Status QtHost::set_focus(std::string_view label) {
  return on_window(label, [this](TopLevelWindow& w) {
    w.raise();
    // With the desktop's token the window manager lets the window take the
    // foreground even while another program holds it.
    const std::string token = std::exchange(activation_token_, {});
    if (token.empty() || w.windowHandle() == nullptr ||
        !activate_with_startup_id(*w.windowHandle(), token)) {
      w.activateWindow();
    }
  });
}

void QtHost::with_activation_token(std::string token, const std::function<void()>& handle) {
  activation_token_ = std::move(token);
  handle();
  activation_token_.clear();
}

Result<bool> QtHost::is_maximized(std::string_view label) const {
  return on_main_thread([&]() -> Result<bool> {
    auto found = window(label);
    if (!found) return make_error(found.error());
    return (*found)->isMaximized();
  });
}

Result<bool> QtHost::is_fullscreen(std::string_view label) const {
  return on_main_thread([&]() -> Result<bool> {
    auto found = window(label);
    if (!found) return make_error(found.error());
    return (*found)->isFullScreen();
  });
}

Status QtHost::set_fullscreen(std::string_view label, bool fullscreen) {
  return on_window(label, [fullscreen](TopLevelWindow& w) {
    if (fullscreen) {
      w.setWindowState(w.windowState() | Qt::WindowFullScreen);
    } else {
      w.setWindowState(w.windowState() & ~Qt::WindowFullScreen);
    }
  });
}

Status QtHost::set_title(std::string_view label, std::string_view title) {
  return on_window(label,
                   [&](TopLevelWindow& w) { w.setWindowTitle(literal_window_title(title)); });
}

std::vector<Monitor> QtHost::monitors() const {
  return on_main_thread([] {
    std::vector<Monitor> result;
    for (const QScreen* screen : QGuiApplication::screens()) result.push_back(monitor_of(*screen));
    return result;
  });
}

std::optional<Monitor> QtHost::primary_monitor() const {
  return on_main_thread([]() -> std::optional<Monitor> {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) return std::nullopt;
    return monitor_of(*primary);
  });
}

void QtHost::open_external(const std::string& url) {
  if (!settings_.external_opener) return;
  // Straight to the desktop's handler, no shell in between; the outcome is
  // not ours to report.
  on_main_thread(
      [&] { QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(url)}); });
}

void QtHost::exit(int code) {
  on_main_thread([this, code] {
    if (settings_.on_exit) settings_.on_exit();
    QCoreApplication::exit(code);
  });
}

std::filesystem::path QtHost::data_dir() const {
  return xdg_folder("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path QtHost::config_dir() const {
  return xdg_folder("XDG_CONFIG_HOME", ".config");
}

void QtHost::spawn(std::function<void()> task) {
  tasks_.start(std::move(task));
}

void QtHost::spawn_in_background(std::function<void()> task) {
  background_tasks_.start([task = std::move(task)] {
    // Threads this one starts (name look-ups) inherit the policy. The pool
    // keeps to this work alone: an unprivileged thread cannot get its
    // normal priority back.
    run_at_idle_priority();
    task();
  });
}

void QtHost::schedule(std::chrono::milliseconds delay, std::function<void()> callback) {
  QCoreApplication* app = QCoreApplication::instance();
  QMetaObject::invokeMethod(
      app,
      [app, delay, callback = std::move(callback)]() mutable {
        QTimer::singleShot(delay, app, std::move(callback));
      },
      Qt::QueuedConnection);
}

std::chrono::steady_clock::time_point QtHost::now() const {
  return std::chrono::steady_clock::now();
}

}  // namespace velunor::host::qt
