// Desktop events per second the page bridge delivers, in order, to a ready
// main page: a real Qt host and main window on a loopback page that has
// called desktop_ready, N dial events emitted back to back through
// `emit_desktop_event`, timed from the first emit until the page reports that
// it received the last one. Emitted from the event-loop thread, and from a
// task thread as background tasks do. Figures are printed, never asserted.
//
//   bridge_bench [--events N] [--rounds N] [--warmup N] [--from loop|task|both]
//
// Needs a display; without one run it as `xvfb-run -a bridge_bench`.

#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/command_handler.h"
#include "app/shared_state.h"
#include "bridge/page_bridge.h"
#include "bridge_report.h"
#include "host/qt/composition_choice.h"
#include "host/qt/packaged_scheme.h"
#include "host/qt/qt_host.h"
#include "listener_page.h"
#include "page_server.h"
#include "shell/portal_address.h"
#include "shell/window_shell.h"

namespace velunor::bench {
namespace {

using Clock = std::chrono::steady_clock;

// A round that has not finished by then lost events.
constexpr std::chrono::seconds kRoundTimeout{120};

struct Options {
  int events = 100'000;
  int rounds = 3;  // timed rounds per emitter
  int warmup = 1;  // untimed rounds first, from the event-loop thread
  std::vector<Emitter> emitters{Emitter::event_loop, Emitter::task_thread};
};

Result<Options> read_options(const QStringList& arguments) {
  Options options;
  struct Count {
    QCommandLineOption option;
    int least;
    int& value;
  };
  const auto count = [](const char* name, const char* meaning, int least, int& value) {
    const QString fallback = QString::number(value);
    return Count{QCommandLineOption(QLatin1String(name), QLatin1String(meaning),
                                    QStringLiteral("N"), fallback),
                 least, value};
  };
  const std::array counts{count("events", "events per round", 1, options.events),
                          count("rounds", "timed rounds per emitter", 1, options.rounds),
                          count("warmup", "untimed rounds first", 0, options.warmup)};
  const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("loop, task or both"),
                                QStringLiteral("EMITTER"), QStringLiteral("both"));
  QCommandLineParser parser;
  for (const Count& counted : counts) parser.addOption(counted.option);
  parser.addOption(from);
  if (!parser.parse(arguments)) return make_error(parser.errorText().toStdString());
  for (const Count& counted : counts) {
    bool ok = false;
    counted.value = parser.value(counted.option).toInt(&ok);
    if (!ok || counted.value < counted.least) {
      return make_error("--" + counted.option.names().front().toStdString() +
                        " wants a whole number from " + std::to_string(counted.least));
    }
  }
  const QString emitter = parser.value(from);
  options.emitters.clear();
  if (emitter == QLatin1String("loop") || emitter == QLatin1String("both")) {
    options.emitters.push_back(Emitter::event_loop);
  }
  if (emitter == QLatin1String("task") || emitter == QLatin1String("both")) {
    options.emitters.push_back(Emitter::task_thread);
  }
  if (options.emitters.empty()) return make_error("--from wants loop, task or both");
  return options;
}

// The command handler wired as the application wires it, so desktop_ready
// passes the real access check.
host::qt::QtHostSettings product_settings(app::SharedState& state) {
  host::qt::QtHostSettings settings;
  settings.command_handler = app::make_command_handler(state);
  return settings;
}

QWebEnginePage* find_page_on(const QUrl& address) {
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* view = qobject_cast<QWebEngineView*>(widget);
    if (view != nullptr && view->page()->requestedUrl().port() == address.port()) {
      return view->page();
    }
  }
  return nullptr;
}

void emit_dial_events(app::AppHandle app, int count) {
  for (int number = 0; number < count; ++number) {
    bridge::emit_desktop_event(app, {{"type", "dial"}, {"number", std::to_string(number)}});
  }
}

double milliseconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Runs the rounds one after the other once the page said it listens, then
// prints the report and ends the event loop.
class EventRounds {
 public:
  EventRounds(app::AppHandle app, QWebEnginePage& page, const Options& options)
      : app_(app), page_(page), options_(options) {
    for (int round = 0; round < options.warmup; ++round)
      plan_.push_back({Emitter::event_loop, false});
    for (int round = 0; round < options.rounds; ++round) {
      for (Emitter emitter : options.emitters) plan_.push_back({emitter, true});
    }
    QObject::connect(&page, &QWebEnginePage::titleChanged, &page,
                     [this](const QString& title) { on_title(title.toStdString()); });
    timeout_.setSingleShot(true);
    QObject::connect(&timeout_, &QTimer::timeout, &page, [this] { on_timeout(); });
  }

 private:
  struct PlannedRound {
    Emitter emitter;
    bool timed;
  };

  void on_title(const std::string& title) {
    if (title == kReadyTitle && !started_) {
      started_ = true;
      return next();
    }
    if (title.starts_with("bench refused")) return fail("the page's desktop_ready was refused");
    const auto done = parse_done_title(title);
    if (!done || done->round != current_) return;
    const Clock::time_point delivered = Clock::now();
    timeout_.stop();
    const PlannedRound& planned = plan_[current_];
    RoundFigures figures{
        planned.emitter,
        options_.events,
        milliseconds_between(first_emit_, delivered),
        milliseconds_between(first_emit_, Clock::time_point(Clock::duration(last_emit_.load()))),
        done->page_span_ms,
        done->received == options_.events && done->in_order};
    print_round(stderr, planned.timed ? "round" : "warm-up", figures);
    if (planned.timed) rounds_.push_back(figures);
    ++current_;
    // A short pause lets the engine finish with the round before the next.
    QTimer::singleShot(100, &page_, [this] { next(); });
  }

  void next() {
    if (current_ == plan_.size()) return finish();
    const std::string start = "window.__bridgeBench.start(" + std::to_string(current_) + ", " +
                              std::to_string(options_.events) + ")";
    page_.runJavaScript(QString::fromStdString(start), 0,
                        [this](const QVariant&) { emit_round(); });
  }

  void emit_round() {
    timeout_.start(kRoundTimeout);
    const int count = options_.events;
    first_emit_ = Clock::now();
    if (plan_[current_].emitter == Emitter::event_loop) {
      emit_dial_events(app_, count);
      last_emit_ = Clock::now().time_since_epoch().count();
      return;
    }
    app_.host.spawn([app = app_, count, &last_emit = last_emit_] {
      emit_dial_events(app, count);
      last_emit = Clock::now().time_since_epoch().count();
    });
  }

  void on_timeout() {
    page_.runJavaScript(QStringLiteral("window.__bridgeBench.report()"), 0,
                        [](const QVariant& report) {
                          fail("a round did not finish; the page received and in order: " +
                               report.toString().toStdString());
                        });
  }

  void finish() {
    print_summary(stdout, rounds_, options_.events);
    std::fflush(stdout);
    QCoreApplication::exit(0);
  }

  static void fail(const std::string& reason) {
    std::fprintf(stderr, "bridge_bench: %s\n", reason.c_str());
    QCoreApplication::exit(1);
  }

  app::AppHandle app_;
  QWebEnginePage& page_;
  Options options_;
  std::vector<PlannedRound> plan_;
  std::size_t current_ = 0;
  bool started_ = false;
  Clock::time_point first_emit_;
  // Written by a task thread when it emitted from there.
  std::atomic<Clock::rep> last_emit_{0};
  QTimer timeout_;
  std::vector<RoundFigures> rounds_;
};

// The engine profile and configuration go to a folder of our own, so no
// real session's state is read or written.
void use_scratch_home(const QTemporaryDir& scratch) {
  const QByteArray path = scratch.path().toUtf8();
  qputenv("HOME", path);
  qputenv("XDG_CONFIG_HOME", path + "/config");
  qputenv("XDG_DATA_HOME", path + "/data");
  qputenv("XDG_RUNTIME_DIR", path);
  // The engine refuses to start as root with its sandbox on; the page
  // measured here is our own.
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

int run(int argc, char** argv) {
  // Checked before the engine starts, so a mistyped option fails at once.
  QStringList arguments;
  for (int at = 0; at < argc; ++at) arguments.append(QString::fromLocal8Bit(argv[at]));
  const auto options = read_options(arguments);
  if (!options) {
    std::fprintf(stderr, "bridge_bench: %s\n", options.error().c_str());
    return 2;
  }
  QTemporaryDir scratch;
  if (!scratch.isValid()) {
    std::fprintf(stderr, "bridge_bench: no scratch folder\n");
    return 1;
  }
  use_scratch_home(scratch);
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  host::qt::register_packaged_scheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  host::qt::choose_composition();
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  PageServer server(QByteArray(kListenerPage.data(), static_cast<qsizetype>(kListenerPage.size())));
  const auto address = server.listen();
  if (!address) {
    std::fprintf(stderr, "bridge_bench: %s\n", address.error().c_str());
    return 1;
  }
  qputenv(shell::kPortalUrlVariable.data(), address->toString().toUtf8());

  app::SharedState state;
  host::qt::QtHost host(product_settings(state));
  const app::AppHandle app{host, state};
  if (auto built = shell::build_portal_window(app, std::string(shell::kMainWindow), std::nullopt);
      !built) {
    std::fprintf(stderr, "bridge_bench: %s\n", built.error().c_str());
    return 1;
  }
  QWebEnginePage* page = find_page_on(*address);
  if (page == nullptr) {
    std::fprintf(stderr, "bridge_bench: the main page view is missing\n");
    return 1;
  }
  EventRounds rounds(app, *page, *options);
  const int code = QApplication::exec();
  host.tear_down();
  return code;
}

}  // namespace
}  // namespace velunor::bench

int main(int argc, char** argv) {
  return velunor::bench::run(argc, argv);
}
