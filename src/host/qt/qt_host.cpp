#include "host/qt/qt_host.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "config/config.h"
#include "config/grants.h"
#include "host/qt/main_thread.h"
#include "host/qt/packaged_scheme.h"
#include "host/qt/page_api.h"
#include "host/qt/web_view.h"

namespace velunor::host::qt {
namespace {

QString to_qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::filesystem::path xdg_folder(const char* variable, const char* fallback_below_home) {
  const char* value = std::getenv(variable);
  std::filesystem::path base;
  if (value != nullptr && value[0] == '/') {
    base = value;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home != nullptr ? home : "/tmp") / fallback_below_home;
  }
  return base / std::string(config::kIdentifier);
}

Error no_window(std::string_view label) {
  return make_error("window not found: " + std::string(label));
}

Error no_view(std::string_view label) {
  return make_error("view not found: " + std::string(label));
}

PhysicalSize physical(const QSize& logical, qreal scale) {
  return {static_cast<std::uint32_t>(std::lround(logical.width() * scale)),
          static_cast<std::uint32_t>(std::lround(logical.height() * scale))};
}

PhysicalPosition physical(const QPoint& logical, qreal scale) {
  return {static_cast<std::int32_t>(std::lround(logical.x() * scale)),
          static_cast<std::int32_t>(std::lround(logical.y() * scale))};
}

QWebEngineScript startup_script(const std::string& source) {
  QWebEngineScript script;
  script.setName("velunor-startup");
  script.setSourceCode(QString::fromStdString(source));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  return script;
}

std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void QtHost::install_page_api(QWebEnginePage& page, const std::string& view_label, bool packaged) {
  auto* channel = new QWebChannel(&page);
  auto* endpoint = new PageApiEndpoint(
      [this, view_label](const QString& command, const QString& args_json, auto answer) {
        on_page_call(view_label, command, args_json, std::move(answer));
      },
      channel);
  channel->registerObject(QStringLiteral("velunorHost"), endpoint);
  page.setWebChannel(channel, QWebEngineScript::MainWorld);
  QWebEngineScript api;
  api.setName(QStringLiteral("velunor-host-api"));
  api.setSourceCode(page_api_script(packaged));
  api.setInjectionPoint(QWebEngineScript::DocumentCreation);
  api.setWorldId(QWebEngineScript::MainWorld);
  api.setRunsOnSubFrames(false);
  page.scripts().insert(api);
}

void QtHost::on_page_call(const std::string& view_label, const QString& command,
                          const QString& args_json,
                          std::function<void(bool ok, QString payload_json)> answer) {
  const auto fail = [&answer](const std::string& text) {
    answer(false, QString::fromStdString(json_text(text)));
  };
  auto found = view(view_label);
  if (!found) return fail(found.error());
  QWebEngineView& caller = **found;
  const auto* window = qobject_cast<const TopLevelWindow*>(caller.window());
  const std::string window_label = window != nullptr ? window->label() : std::string();
  const QUrl page_url = caller.page()->url();
  config::Caller identity{view_label, window_label, std::nullopt};
  if (page_url.scheme() != QLatin1String(config::kPackagedScheme.data())) {
    identity.page_url = page_url.toString(QUrl::FullyEncoded).toStdString();
  }
  const std::string name = command.toStdString();
  if (auto admitted = config::check_access(name, identity); !admitted) {
    return fail(admitted.error());
  }
  if (name == config::kStartWindowDrag || name == config::kToggleMaximize) {
    auto done = run_host_operation(name, window_label, caller);
    if (!done) return fail(done.error());
    return answer(true, QStringLiteral("null"));
  }
  if (!settings_.command_handler) return fail("command " + name + " not found");
  nlohmann::json args =
      nlohmann::json::parse(args_json.toStdString(), nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) args = nlohmann::json::object();
  settings_.command_handler(*this, CommandRequest{name, std::move(args), view_label, window_label},
                            [answer = std::move(answer)](Result<nlohmann::json> result) {
                              if (result) {
                                answer(true, QString::fromStdString(json_text(*result)));
                              } else {
                                answer(false, QString::fromStdString(json_text(result.error())));
                              }
                            });
}

Status QtHost::run_host_operation(std::string_view operation, std::string_view window_label,
                                  QWebEngineView& caller) {
  auto target = window(window_label);
  if (!target) return make_error(target.error());
  TopLevelWindow& w = **target;
  if (operation == config::kToggleMaximize) {
    if (w.isMaximized()) {
      w.showNormal();
    } else {
      w.showMaximized();
    }
    return {};
  }
  // The window manager takes the pointer for the move; the engine must see
  // the press end first, or it keeps a button down after the move.
  if (QWidget* input = caller.focusProxy()) {
    const QPointF local = input->mapFromGlobal(QCursor::pos());
    QMouseEvent release(QEvent::MouseButtonRelease, local, QCursor::pos(), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(input, &release);
  }
  if (w.windowHandle() == nullptr || !w.windowHandle()->startSystemMove()) {
    return make_error("the window manager does not move windows");
  }
  return {};
}

QtHost::QtHost(QtHostSettings settings) : settings_(std::move(settings)) {
  profile_ = new QWebEngineProfile(QStringLiteral("velunor"));
  const std::filesystem::path engine_data = data_dir() / "webengine";
  profile_->setPersistentStoragePath(QString::fromStdString(engine_data.string()));
  profile_->setCachePath(QString::fromStdString((engine_data / "cache").string()));
  profile_->installUrlSchemeHandler(QByteArray(config::kPackagedScheme.data()),
                                    new PackagedSchemeHandler(profile_));
  if (settings_.window_state_store) saved_states_ = read_window_states(window_state_file());
}

QtHost::~QtHost() {
  tear_down();
}

void QtHost::tear_down() {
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

template <typename Operation>
Status QtHost::on_window(std::string_view label, Operation operation) {
  return on_main_thread([&]() -> Status {
    auto found = window(label);
    if (!found) return make_error(found.error());
    operation(**found);
    return {};
  });
}

Status QtHost::create_window(const WindowOptions& options) {
  return on_main_thread([&]() -> Status {
    if (has_window(options.label)) return make_error("window exists: " + options.label);
    auto* created = new TopLevelWindow(options.label, options.decorations);
    created->setWindowTitle(to_qstring(options.title));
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
    // The native window is made on the next turn of the event loop, after the
    // caller has added its views: a web view added to a window that already
    // exists makes Qt create that window anew, which flickers on screen.
    QTimer::singleShot(0, created, [created, visible = options.visible, state] {
      if (!visible) {
        created->winId();
      } else if (state == Qt::WindowNoState) {
        created->show();
      } else {
        created->show_in_state(state);
      }
      created->watch_screen_changes();
    });
    return {};
  });
}

void QtHost::apply_saved_state(TopLevelWindow& target) const {
  const auto saved = saved_states_.find(target.label());
  if (saved == saved_states_.end()) return;
  const SavedWindowState& state = saved->second;
  const QRect geometry(state.x, state.y, static_cast<int>(state.width),
                       static_cast<int>(state.height));
  target.resize(geometry.size().expandedTo(target.minimumSize()));
  // A position on a screen that is gone would hide the window: keep centring.
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->availableGeometry().intersects(geometry)) {
      target.move(geometry.topLeft());
      break;
    }
  }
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
  return on_window(label, [](TopLevelWindow& w) { w.show(); });
}

Status QtHost::hide(std::string_view label) {
  return on_window(label, [](TopLevelWindow& w) { w.hide(); });
}

Status QtHost::close(std::string_view label) {
  return on_window(label, [](TopLevelWindow& w) { w.close(); });
}

Status QtHost::set_focus(std::string_view label) {
  return on_window(label, [](TopLevelWindow& w) {
    w.raise();
    w.activateWindow();
  });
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
  return on_window(label, [&](TopLevelWindow& w) { w.setWindowTitle(to_qstring(title)); });
}

Status QtHost::add_view(std::string_view window_label, ViewOptions options) {
  return on_main_thread([&]() -> Status {
    auto parent = window(window_label);
    if (!parent) return make_error(parent.error());
    if (has_view(options.label)) return make_error("view exists: " + options.label);
    auto* created = new QWebEngineView(*parent);
    auto* page = new HookedPage(profile_, options.label, std::move(options.hooks), created);
    if (!options.startup_script.empty()) {
      page->scripts().insert(startup_script(options.startup_script));
    }
    install_page_api(*page, options.label, options.content.kind == ViewContent::Kind::packaged);
    created->setPage(page);
    // Without the host's handling, drops reach the page's own handlers.
    created->setAcceptDrops(!options.host_handles_file_drop);
    created->setGeometry(static_cast<int>(std::lround(options.position.x)),
                         static_cast<int>(std::lround(options.position.y)),
                         static_cast<int>(std::lround(options.size.width)),
                         static_cast<int>(std::lround(options.size.height)));
    const QUrl address = options.content.kind == ViewContent::Kind::packaged
                             ? packaged_url(QString::fromStdString(options.content.location))
                             : QUrl(QString::fromStdString(options.content.location));
    views_.emplace(options.label, created);
    QObject::connect(created, &QObject::destroyed,
                     [this, label = options.label] { views_.erase(label); });
    created->show();
    if (options.content.kind == ViewContent::Kind::remote) {
      page->load(address);
      return {};
    }
    load_packaged_after_remote(**parent, *page, address);
    return {};
  });
}

void QtHost::load_packaged_after_remote(QWidget& window, QWebEnginePage& page, QUrl address) {
  // The window's own packaged pages give way to its remote page: both
  // starting at once slows the page the user waits for. They load when that
  // page has finished its first load, and at the latest after a short wait.
  auto loaded = std::make_shared<bool>(false);
  auto load = [page_guard = QPointer<QWebEnginePage>(&page), address, loaded] {
    if (*loaded || page_guard.isNull()) return;
    *loaded = true;
    page_guard->load(address);
  };
  // The remote page view is added after the title bar: look once both are.
  QTimer::singleShot(0, &page, [&window, &page, load] {
    for (QWebEngineView* sibling : window.findChildren<QWebEngineView*>()) {
      const QUrl requested = sibling->page()->requestedUrl();
      if (requested.isEmpty() ||
          requested.scheme() == QLatin1String(config::kPackagedScheme.data())) {
        continue;
      }
      // Made in the same turn as this view: its first load is still to finish.
      QObject::connect(sibling->page(), &QWebEnginePage::loadFinished, &page, load,
                       Qt::SingleShotConnection);
      QTimer::singleShot(1500, &page, load);
      return;
    }
    load();
  });
}

bool QtHost::has_view(std::string_view label) const {
  return on_main_thread([&] { return view(label).ok(); });
}

Status QtHost::set_view_position(std::string_view label, LogicalPosition position) {
  return on_main_thread([&]() -> Status {
    auto found = view(label);
    if (!found) return make_error(found.error());
    (*found)->move(static_cast<int>(std::lround(position.x)),
                   static_cast<int>(std::lround(position.y)));
    return {};
  });
}

Status QtHost::set_view_size(std::string_view label, LogicalSize size) {
  return on_main_thread([&]() -> Status {
    auto found = view(label);
    if (!found) return make_error(found.error());
    (*found)->resize(static_cast<int>(std::lround(size.width)),
                     static_cast<int>(std::lround(size.height)));
    return {};
  });
}

Status QtHost::run_script(std::string_view label, std::string script) {
  QCoreApplication* app = QCoreApplication::instance();
  // On the event-loop thread a missing view is reported at once; from a task
  // the script is only queued, and dropped later if the view is gone: tasks
  // never wait for the event loop to hand over a script.
  if (QThread::currentThread() == app->thread()) {
    if (auto found = view(label); !found) return make_error(found.error());
  }
  // Scripts asked for in one turn of the event loop reach the page in one
  // call: each call is a round trip to the renderer, which would otherwise
  // bound how many events a page can take per second.
  bool first_in_turn = false;
  {
    const std::lock_guard lock(queued_scripts_mutex_);
    auto& queued = queued_scripts_[std::string(label)];
    queued.push_back(std::move(script));
    first_in_turn = queued.size() == 1;
  }
  if (first_in_turn) {
    QMetaObject::invokeMethod(
        app, [this, view_label = std::string(label)] { run_queued_scripts(view_label); },
        Qt::QueuedConnection);
  }
  return {};
}

void QtHost::run_queued_scripts(const std::string& label) {
  std::vector<std::string> queued;
  {
    const std::lock_guard lock(queued_scripts_mutex_);
    auto entry = queued_scripts_.extract(label);
    if (entry.empty()) return;
    queued = std::move(entry.mapped());
  }
  auto found = view(label);
  if (!found) return;
  // Each script stays on its own: one that throws does not stop the next.
  QString batch;
  for (const std::string& script : queued) {
    batch += QStringLiteral("try {\n");
    batch += QString::fromStdString(script);
    batch += QStringLiteral("\n} catch (error) {}\n");
  }
  (*found)->page()->runJavaScript(batch);
}

Status QtHost::focus_view(std::string_view label) {
  return on_main_thread([&]() -> Status {
    auto found = view(label);
    if (!found) return make_error(found.error());
    (*found)->setFocus(Qt::OtherFocusReason);
    return {};
  });
}

Result<std::string> QtHost::view_url(std::string_view label) const {
  return on_main_thread([&]() -> Result<std::string> {
    auto found = view(label);
    if (!found) return make_error(found.error());
    return (*found)->page()->url().toString(QUrl::FullyEncoded).toStdString();
  });
}

Result<std::string> QtHost::view_title(std::string_view label) const {
  return on_main_thread([&]() -> Result<std::string> {
    auto found = view(label);
    if (!found) return make_error(found.error());
    return (*found)->page()->title().toStdString();
  });
}

std::vector<Monitor> QtHost::monitors() const {
  return on_main_thread([] {
    std::vector<Monitor> result;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
      const qreal scale = screen->devicePixelRatio();
      Monitor monitor;
      monitor.name = screen->name().toStdString();
      monitor.position = physical(screen->geometry().topLeft(), scale);
      monitor.size = physical(screen->geometry().size(), scale);
      monitor.work_area_position = physical(screen->availableGeometry().topLeft(), scale);
      monitor.work_area_size = physical(screen->availableGeometry().size(), scale);
      monitor.scale_factor = scale;
      monitor.primary = screen == primary;
      result.push_back(std::move(monitor));
    }
    return result;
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
  on_main_thread([code] { QCoreApplication::exit(code); });
}

std::filesystem::path QtHost::data_dir() const {
  return xdg_folder("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path QtHost::config_dir() const {
  return xdg_folder("XDG_CONFIG_HOME", ".config");
}

void QtHost::spawn(std::function<void()> task) {
  QThreadPool::globalInstance()->start(std::move(task));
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
