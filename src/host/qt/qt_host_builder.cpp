#include "host/qt/qt_host_builder.h"

#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPixmap>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "config/config.h"
#include "config/update_settings.h"
#include "host/home_folder.h"
#include "host/qt/composition_choice.h"
#include "host/qt/display_platform.h"
#include "host/qt/packaged_scheme.h"
#include "host/qt/qt_host_helpers.h"
#include "host/qt/termination_signals.h"

namespace velunor::host::qt {
namespace {

// What the desktop gave this start to activate a window with.
std::string activation_token() {
  for (const char* variable : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return {};
}

std::string working_directory() {
  std::error_code error;
  const auto path = std::filesystem::current_path(error);
  return error ? std::string() : path.string();
}

QIcon application_icon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    // Read as PNG outright: QIcon::addFile, like a reader that guesses the
    // format, asks every image plugin whether it knows the file, loading
    // them all at start.
    QImageReader reader(QStringLiteral(":/icons/%1x%1.png").arg(size), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace

QtHostBuilder::QtHostBuilder(int argc, char** argv) : argc_(argc), argv_(argv) {
  for (int i = 0; i < argc; ++i) settings_.arguments.emplace_back(argv[i]);
}

QtHostBuilder::~QtHostBuilder() {
  host_.reset();
  application_.reset();
}

void QtHostBuilder::register_single_instance(SecondInstanceHandler handler) {
  second_instance_handler_ = std::move(handler);
}

void QtHostBuilder::register_command_handler(CommandHandler handler) {
  settings_.command_handler = std::move(handler);
}

void QtHostBuilder::register_window_state_store(WindowStateStoreOptions options) {
  settings_.window_state_store = std::move(options);
}

void QtHostBuilder::register_external_opener() {
  settings_.external_opener = true;
}

void QtHostBuilder::register_updater() {
  settings_.updater = config::packaged_update_settings();
}

void QtHostBuilder::register_setup(std::function<Status(Host& host)> setup) {
  setup_ = std::move(setup);
}

Result<Host*> QtHostBuilder::build() {
  // Before any thread starts: the profile and everything the toolkit and the
  // web engine keep go to the account's home, also when HOME is not set.
  if (auto home = export_home_folder(); !home) return make_error(home.error());
  // Decided before anything else starts: a later start builds nothing.
  if (second_instance_handler_) {
    // One instance per profile: the data folder the web engine keeps its
    // storage in.
    auto guard = SingleInstanceGuard::acquire(
        config::kIdentifier, xdg_folder("XDG_DATA_HOME", ".local/share"),
        HandOver{settings_.arguments, working_directory(), activation_token()});
    if (!guard) return make_error(guard.error());
    if (*guard == nullptr) std::exit(0);
    single_instance_ = std::move(*guard);
    // The first thing an ending instance does: later starts from now on are
    // refused and wait for this process to end, instead of handing their
    // arguments to an instance that will not act on them.
    settings_.on_exit = [this] { single_instance_->refuse_later_starts(); };
  }
  prefer_x11_under_wayland();
  if (auto display = check_display_platform(); !display) return make_error(display.error());
  // The engine's start-up report is for Qt's own debugging, not our users.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  register_packaged_scheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  choose_composition();
  application_ = std::make_unique<QApplication>(argc_, argv_);
  QApplication::setApplicationName(QString::fromUtf8(config::kProductName.data()));
  QApplication::setApplicationVersion(QString::fromUtf8(config::kVersion.data()));
  QApplication::setDesktopFileName(QStringLiteral("velunor-portal"));
  const QIcon icon = application_icon();
  if (icon.isNull()) return make_error("the packaged application icon is missing");
  QApplication::setWindowIcon(icon);
  // Closing the main window hides it; only an explicit exit ends the loop.
  QApplication::setQuitOnLastWindowClosed(false);

  host_ = std::make_unique<QtHost>(settings_);
  QObject::connect(application_.get(), &QCoreApplication::aboutToQuit,
                   [host = host_.get()] { host->save_window_states(); });
  on_termination_signal([host = host_.get()] { host->exit(0); });
  QTimer::singleShot(0, application_.get(), [this] {
    if (setup_) {
      auto done = setup_(*host_);
      if (!done) {
        std::fprintf(stderr, "%s\n", done.error().c_str());
        std::fflush(stderr);
        std::_Exit(1);
      }
    }
    // Shown before the engine's queued work runs: letting that work run
    // first, as a later turn of the loop would, costs the window an extra
    // drawing of its first frame, which is slow with software drawing.
    host_->realize_new_windows();
    reclaim_termination_signals();
    listen_for_later_starts();
  });
  return host_.get();
}

void QtHostBuilder::listen_for_later_starts() {
  if (!single_instance_) return;
  auto* notifier =
      new QSocketNotifier(single_instance_->ready_fd(), QSocketNotifier::Read, application_.get());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] {
    // The start is confirmed once its handler has run.
    single_instance_->serve([this](HandOver start) {
      host_->with_activation_token(start.activation_token, [&] {
        second_instance_handler_(*host_, std::move(start.arguments),
                                 std::move(start.working_directory));
      });
    });
  });
}

void QtHostBuilder::run_event_loop() {
  const int code = QApplication::exec();
  // Also when the loop ended other than through the host's exit.
  if (single_instance_) single_instance_->refuse_later_starts();
  host_->tear_down();
  host_.reset();
  application_.reset();
  single_instance_.reset();
  std::exit(code);
}

}  // namespace velunor::host::qt
