#include "call_loop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>
#include <memory>

namespace velunor::bench {
namespace {

constexpr int kBlockTimeoutMs = 300'000;

// Every call is awaited before the next starts, so each timing is one whole
// round trip: the page's request, the host's answer and the promise settling.
// `portal_nav` with an unknown action answers null and does nothing else.
// The title change tells the host side the block is over without anyone
// polling the page while it runs.
constexpr const char* kLoopSource = R"JS(
(() => {
  const invoke = window.__VELUNOR_HOST__.invoke;
  const call = () => invoke('portal_nav', { action: 'none' });
  (async () => {
    for (let i = 0; i < %1; ++i) await call();
    const times = new Array(%2);
    for (let i = 0; i < times.length; ++i) {
      const start = performance.now();
      const answer = await call();
      times[i] = performance.now() - start;
      if (answer !== null) throw new Error('answer was not null: ' + JSON.stringify(answer));
    }
    await call();  // its arrival closes the host side's last round trip
    window.__velunorBenchResult = { times };
  })().catch((error) => {
    window.__velunorBenchResult = { error: String(error && error.message || error) };
  }).finally(() => { document.title = '%3'; });
  return true;
})()
)JS";

constexpr const char* kTakeResultSource = R"JS(
(() => {
  const result = window.__velunorBenchResult;
  delete window.__velunorBenchResult;
  return JSON.stringify(result ?? { error: 'the page kept no result' });
})()
)JS";

Result<std::vector<double>> parse_result(const QVariant& value) {
  const QJsonObject result = QJsonDocument::fromJson(value.toString().toUtf8()).object();
  if (result.contains(QStringLiteral("error"))) {
    return make_error("the page's calls failed: " +
                      result.value(QStringLiteral("error")).toString().toStdString());
  }
  const QJsonArray times = result.value(QStringLiteral("times")).toArray();
  std::vector<double> timings;
  timings.reserve(static_cast<std::size_t>(times.size()));
  for (const QJsonValue& time : times) timings.push_back(time.toDouble());
  return timings;
}

}  // namespace

void run_call_block(QWebEnginePage& page, const CallBlock& block, BlockDone done) {
  // Whichever comes first, the title or the time-out, answers; the other finds
  // nothing left to do.
  auto pending = std::make_shared<BlockDone>(std::move(done));
  auto title_watch = std::make_shared<QMetaObject::Connection>();
  auto* timeout = new QTimer(&page);
  const auto finish = [pending, title_watch, timeout](Result<std::vector<double>> outcome) {
    if (!*pending) return;
    QObject::disconnect(*title_watch);
    timeout->deleteLater();
    auto callback = std::exchange(*pending, nullptr);
    callback(std::move(outcome));
  };

  timeout->setSingleShot(true);
  QObject::connect(timeout, &QTimer::timeout, &page,
                   [finish] { finish(make_error("the block did not finish in time")); });
  *title_watch = QObject::connect(
      &page, &QWebEnginePage::titleChanged, &page,
      [&page, token = block.token, finish](const QString& title) {
        if (title != token) return;
        page.runJavaScript(QString::fromUtf8(kTakeResultSource),
                           [finish](const QVariant& value) { finish(parse_result(value)); });
      });
  timeout->start(kBlockTimeoutMs);
  page.runJavaScript(
      QString::fromUtf8(kLoopSource).arg(block.warmup).arg(block.calls).arg(block.token));
}

}  // namespace velunor::bench
