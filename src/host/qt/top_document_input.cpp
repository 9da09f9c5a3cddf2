#include "host/qt/top_document_input.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <memory>
#include <utility>

namespace velunor::host::qt {
namespace {

constexpr int kPatienceMs = 1000;
// Longer addresses (large data: ones) are not compared: such a download is
// asked about.
constexpr qsizetype kLongestComparedAddress = 64 * 1024;

// Runs at the top-level document's creation, in the application's world:
// the page's own scripts see neither the record nor the listeners, and
// listeners added first on the window's capture phase see every event.
constexpr const char* kWatchSource = R"JS(
(() => {
  if (window.__velunorInput) return;
  const input = { activatedAt: null, links: [] };
  Object.defineProperty(window, '__velunorInput', { value: input });
  const activated = (event) => {
    if (event.isTrusted) input.activatedAt = performance.now();
  };
  for (const type of ['keydown', 'mousedown', 'pointerdown', 'touchend']) {
    window.addEventListener(type, activated, { capture: true, passive: true });
  }
  // Clicks on links, the user's or the page's own script's: only this
  // document can click its links.
  window.addEventListener('click', (event) => {
    const link = event.composedPath().find(
        (node) => node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement);
    if (!link || !link.href) return;
    input.links.push({ href: link.href, at: performance.now() });
    if (input.links.length > 8) input.links.shift();
  }, { capture: true, passive: true });
})();
)JS";

// [milliseconds since the last input or -1, clicked a link to `href` lately]
constexpr const char* kQuerySource = R"JS(
(() => {
  const input = window.__velunorInput;
  if (!input) return null;
  const now = performance.now();
  const href = %1;
  return [input.activatedAt === null ? -1 : now - input.activatedAt,
          href !== null && input.links.some((link) => link.href === href && now - link.at < %2)];
})()
)JS";

QString json_string_or_null(const QString& text) {
  if (text.size() > kLongestComparedAddress) return QStringLiteral("null");
  // A JSON array of one string is a valid script literal once unwrapped.
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

TopDocumentInput input_from(const QVariant& answer) {
  const QVariantList values = answer.toList();
  if (values.size() != 2) return {};
  TopDocumentInput input;
  bool ok = false;
  const double since = values[0].toDouble(&ok);
  if (ok && since >= 0) {
    input.since_activation = std::chrono::milliseconds(static_cast<long long>(since));
  }
  input.clicked_download_link = values[1].toBool();
  return input;
}

}  // namespace

void install_top_document_input_watch(QWebEnginePage& page) {
  QWebEngineScript watch;
  watch.setName(QStringLiteral("velunor-top-document-input"));
  watch.setSourceCode(QString::fromUtf8(kWatchSource));
  watch.setInjectionPoint(QWebEngineScript::DocumentCreation);
  watch.setWorldId(QWebEngineScript::ApplicationWorld);
  watch.setRunsOnSubFrames(false);
  page.scripts().insert(watch);
}

void read_top_document_input(QWebEnginePage& page, const QUrl& download_url, QObject& context,
                             std::function<void(const TopDocumentInput&)> done) {
  const QString query = QString::fromUtf8(kQuerySource)
                            .arg(json_string_or_null(download_url.toString(QUrl::FullyEncoded)))
                            .arg(static_cast<qlonglong>(kActivationLifetime.count()));
  auto pending = std::make_shared<std::function<void(const TopDocumentInput&)>>(std::move(done));
  QPointer<QObject> alive(&context);
  const auto answer = [pending, alive](const QVariant& value) {
    if (!*pending || !alive) return;
    auto once = std::exchange(*pending, nullptr);
    once(input_from(value));
  };
  page.runJavaScript(query, QWebEngineScript::ApplicationWorld, answer);
  QTimer::singleShot(kPatienceMs, &context, [answer] { answer(QVariant()); });
}

}  // namespace velunor::host::qt
