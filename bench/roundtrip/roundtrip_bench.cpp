// Round trip of a command from the title bar page: `invoke('portal_nav',
// {action: 'none'})` through the access check and the command handler to its
// null answer, against the same page calling an endpoint that answers at once.
// Figures are printed, never asserted.
//
//   roundtrip_bench [--calls N] [--warmup N] [--blocks N]

#include <QApplication>
#include <QCommandLineParser>
#include <QLoggingCategory>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "bare_page.h"
#include "call_clock.h"
#include "call_loop.h"
#include "host/qt/composition_choice.h"
#include "host/qt/packaged_scheme.h"
#include "host/qt/qt_host.h"
#include "host/qt/view_page_watch.h"
#include "product_side.h"
#include "shell/portal_address.h"
#include "timing_summary.h"

namespace velunor::bench {
namespace {

// How long the title bar's page may take to load before the run fails.
constexpr int kTitleBarWaitMs = 10'000;

struct Options {
  int calls = 10'000;  // timed calls per side
  int warmup = 500;    // untimed calls per side before its first block
  // The sides take turns block by block to share the noise. On a busy
  // machine the load drifts within seconds: short blocks keep both sides
  // under the same load.
  int blocks = 50;
};

Result<Options> read_options(const QStringList& arguments) {
  QCommandLineParser parser;
  const QCommandLineOption calls(QStringLiteral("calls"), QStringLiteral("timed calls per side"),
                                 QStringLiteral("N"), QStringLiteral("10000"));
  const QCommandLineOption warmup(QStringLiteral("warmup"), QStringLiteral("untimed calls first"),
                                  QStringLiteral("N"), QStringLiteral("500"));
  const QCommandLineOption blocks(QStringLiteral("blocks"), QStringLiteral("turns each side takes"),
                                  QStringLiteral("N"), QStringLiteral("50"));
  parser.addOptions({calls, warmup, blocks});
  if (!parser.parse(arguments)) return make_error(parser.errorText().toStdString());
  const auto whole = [&parser](const QCommandLineOption& option, int least) -> std::optional<int> {
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < least) return std::nullopt;
    return value;
  };
  const auto read_calls = whole(calls, 1);
  const auto read_warmup = whole(warmup, 0);
  const auto read_blocks = whole(blocks, 1);
  if (!read_calls || !read_warmup || !read_blocks) {
    return make_error("--calls and --blocks want a whole number from 1, --warmup from 0");
  }
  return Options{*read_calls, *read_warmup, std::min(*read_blocks, *read_calls)};
}

// Calls `follow` with each product view's page (every web view but the
// bare side's) once the view is shown with it.
void follow_product_pages(const QWebEngineView& bare,
                          const std::function<void(QWebEnginePage&)>& follow) {
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* view = qobject_cast<QWebEngineView*>(widget);
    if (view != nullptr && view != &bare) host::qt::when_shown_with_page(*view, follow);
  }
}

enum Side { invoke_side = 0, bare_side = 1 };

// Runs the blocks one after the other, once both pages have loaded, then
// prints the report and ends the event loop.
class RoundTrips {
 public:
  explicit RoundTrips(const Options& options) : options_(options) {
    for (int block = 0; block < options.blocks; ++block) {
      const int calls =
          options.calls / options.blocks + (block < options.calls % options.blocks ? 1 : 0);
      // Which side goes first alternates too.
      const Side first = block % 2 == 0 ? invoke_side : bare_side;
      for (Side side : {first, first == invoke_side ? bare_side : invoke_side}) {
        CallBlock job{block == 0 ? options.warmup : 0, calls,
                      QStringLiteral("velunor-bench-%1-%2").arg(block).arg(side)};
        jobs_.push_back({side, std::move(job)});
      }
    }
  }

  CallClock& clock(Side side) { return clocks_[side]; }

  // Takes a side's page once it has loaded; the blocks start once both have.
  void loaded(Side side, QWebEnginePage& page, bool ok) {
    if (!ok) return fail("a page did not load");
    if (pages_[side] != nullptr) return;
    pages_[side] = &page;
    if (pages_[invoke_side] != nullptr && pages_[bare_side] != nullptr) next();
  }

  bool has_loaded(Side side) const { return pages_[side] != nullptr; }

 private:
  struct Job {
    Side side;
    CallBlock block;
  };

  void next() {
    if (next_job_ == jobs_.size()) return finish();
    const Job& job = jobs_[next_job_++];
    clocks_[job.side].restart();
    run_call_block(*pages_[job.side], job.block, [this, &job](Result<std::vector<double>> page) {
      if (!page) return fail(page.error());
      auto host = clocks_[job.side].cycles_ms(static_cast<std::size_t>(job.block.warmup),
                                              static_cast<std::size_t>(job.block.calls));
      if (!host) return fail(host.error());
      // Per block, so that a reader sees how far the blocks of one side spread.
      std::fprintf(stderr, "block %zu/%zu: %-6s %5d calls, median %.4f ms (host clock)\n",
                   next_job_, jobs_.size(), job.side == invoke_side ? "invoke" : "bare",
                   job.block.calls, summarise(*host).median_ms);
      keep(host_timings_[job.side], *host);
      keep(page_timings_[job.side], *page);
      next();
    });
  }

  void finish() {
    RoundTripReport report;
    report.invoke = {summarise(host_timings_[invoke_side]), summarise(page_timings_[invoke_side])};
    report.bare = {summarise(host_timings_[bare_side]), summarise(page_timings_[bare_side])};
    report.blocks = options_.blocks;
    report.warmup = options_.warmup;
    print_report(stdout, report);
    std::fflush(stdout);
    QCoreApplication::exit(0);
  }

  static void keep(std::vector<double>& kept, const std::vector<double>& block) {
    kept.insert(kept.end(), block.begin(), block.end());
  }

  static void fail(const std::string& reason) {
    std::fprintf(stderr, "roundtrip_bench: %s\n", reason.c_str());
    QCoreApplication::exit(1);
  }

  Options options_;
  std::vector<Job> jobs_;
  std::array<QWebEnginePage*, 2> pages_{};
  std::array<CallClock, 2> clocks_;
  std::size_t next_job_ = 0;
  std::array<std::vector<double>, 2> host_timings_;
  std::array<std::vector<double>, 2> page_timings_;
};

int run(int argc, char** argv) {
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  host::qt::register_packaged_scheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  host::qt::choose_composition();
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const auto options = read_options(QApplication::arguments());
  if (!options) {
    std::fprintf(stderr, "roundtrip_bench: %s\n", options.error().c_str());
    return 2;
  }
  // The portal page is not what is measured: keep it empty unless told.
  if (qEnvironmentVariableIsEmpty(shell::kPortalUrlVariable.data())) {
    qputenv(shell::kPortalUrlVariable.data(), "about:blank");
  }

  RoundTrips round_trips(*options);
  ProductSide product;
  host::qt::QtHostSettings settings;
  // Each side is timed at a different point of its round trip, which is
  // no matter: every call passes its side's point once.
  settings.command_handler =
      [&clock = round_trips.clock(invoke_side), handler = product.command_handler()](
          host::Host& host, host::CommandRequest request, host::CommandReply reply) {
        clock.record_arrival();
        handler(host, std::move(request), std::move(reply));
      };
  host::qt::QtHost host(std::move(settings));
  if (auto built = product.build_main_window(host); !built) {
    std::fprintf(stderr, "roundtrip_bench: %s\n", built.error().c_str());
    return 1;
  }
  BarePage bare([&clock = round_trips.clock(bare_side)] { clock.record_arrival(); });
  QWebEnginePage* bare_page = bare.view().page();
  QObject::connect(
      bare_page, &QWebEnginePage::loadFinished, bare_page,
      [&round_trips, bare_page](bool ok) { round_trips.loaded(bare_side, *bare_page, ok); });
  // The title bar's page loads after the portal page, so either side may be
  // first: every product view is followed from before its load, and the one
  // that loads the bar page is the invoke side.
  const QUrl bar_address = host::qt::packaged_url(QStringLiteral("index.html"));
  follow_product_pages(bare.view(), [&round_trips, bar_address](QWebEnginePage& page) {
    QObject::connect(&page, &QWebEnginePage::loadFinished, &page,
                     [&round_trips, &page, bar_address](bool ok) {
                       if (page.requestedUrl() == bar_address) {
                         round_trips.loaded(invoke_side, page, ok);
                       }
                     });
  });
  QTimer::singleShot(kTitleBarWaitMs, QApplication::instance(), [&round_trips] {
    if (round_trips.has_loaded(invoke_side)) return;
    std::fprintf(stderr, "roundtrip_bench: the title bar view is missing\n");
    QApplication::exit(1);
  });
  return QApplication::exec();
}

}  // namespace
}  // namespace velunor::bench

int main(int argc, char** argv) {
  return velunor::bench::run(argc, argv);
}
