#include "host/qt/error_pages.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <nlohmann/json.hpp>
#include <string>

namespace velunor::host::qt {

namespace {

// Long enough to read what happened, short enough not to wait for.
constexpr int kCrashReloadDelayMs = 1500;
// A renderer that dies again this soon after the automatic reload is left
// to the user's button: reloading it again would loop.
constexpr qint64 kCrashLoopWindowMs = 30'000;
constexpr int kFirstProbeDelayMs = 2000;
constexpr int kLongestProbeDelayMs = 15'000;

struct PageText {
  const char* title;
  const char* heading;
  const char* body;
  const char* button;  // empty: no button
};

constexpr PageText kCrashed = {
    "Pagina gestopt", "De pagina is onverwacht gestopt",
    "Het portaal wordt zo opnieuw geladen. Gebeurt dat niet, kies dan Opnieuw laden.",
    "Opnieuw laden"};
constexpr PageText kUnreachable = {
    "Portaal niet bereikbaar", "Het portaal is niet bereikbaar",
    "Controleer de netwerkverbinding. Zodra het portaal weer antwoordt, wordt de pagina vanzelf "
    "geladen.",
    "Opnieuw proberen"};
constexpr PageText kNotSafe = {
    "Verbinding niet veilig", "De verbinding is niet veilig",
    "Het certificaat van deze server is niet te vertrouwen. Velunor Portaal maakt daarom geen "
    "verbinding. Neem contact op met uw beheerder als dit blijft gebeuren.",
    ""};

// A JSON string that cannot end the script element it stands in.
std::string json_string(const std::string& text) {
  std::string json =
      nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string safe;
  for (const char c : json) {
    if (c == '<') {
      safe += "\\u003c";
    } else {
      safe += c;
    }
  }
  return safe;
}

// The texts are ours; the only outside text, the address, goes in as JSON.
QString page_html(const PageText& text, const QUrl& target) {
  std::string html =
      "<!doctype html><html lang=\"nl\"><head><meta charset=\"utf-8\"><title>" +
      std::string(text.title) +
      "</title><style>"
      "body{font:15px/1.5 system-ui,sans-serif;color:#1d2733;background:#f4f6f8;margin:0;"
      "display:grid;place-items:center;min-height:100vh}"
      "main{max-width:32rem;padding:2rem;background:#fff;border-radius:8px;"
      "box-shadow:0 1px 4px rgba(0,0,0,.12)}"
      "h1{font-size:1.3rem;margin:0 0 .5rem}"
      "button{font:inherit;padding:.45rem 1.1rem;border:0;border-radius:4px;background:#1f5fa8;"
      "color:#fff;cursor:pointer}"
      "@media (prefers-color-scheme:dark){body{background:#1b1f24;color:#e6e9ed}"
      "main{background:#262b31}}"
      "</style></head><body><main><h1>" +
      std::string(text.heading) + "</h1><p>" + std::string(text.body) + "</p>";
  if (text.button[0] != '\0') {
    html += "<button id=\"again\" type=\"button\">" + std::string(text.button) +
            "</button><script>const target = " +
            json_string(target.toString(QUrl::FullyEncoded).toStdString()) +
            ";document.getElementById('again').addEventListener('click',"
            "()=>location.replace(target));</script>";
  }
  html += "</main></body></html>";
  return QString::fromStdString(html);
}

bool is_web(const QUrl& url) {
  return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

class ErrorPages : public QObject {
 public:
  explicit ErrorPages(QWebEnginePage& page) : QObject(&page), page_(&page) {
    page.settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(&page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status) {
              if (status != QWebEnginePage::NormalTerminationStatus) on_crashed();
            });
    connect(&page, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) { on_loading(info); });
    probe_timer_.setSingleShot(true);
    connect(&probe_timer_, &QTimer::timeout, this, [this] { probe(); });
  }

 private:
  void on_crashed() {
    const QUrl target = last_address();
    const bool again_soon =
        since_automatic_reload_.isValid() && since_automatic_reload_.elapsed() < kCrashLoopWindowMs;
    show(kCrashed, target);
    if (again_soon || target.isEmpty()) return;
    QTimer::singleShot(kCrashReloadDelayMs, this, [this, target] {
      // The user may have gone on already.
      if (page_.isNull() || !on_error_page_) return;
      since_automatic_reload_.start();
      page_->load(target);
    });
  }

  void on_loading(const QWebEngineLoadingInfo& info) {
    // Our own page starts as data and ends at the address it stands for.
    if (own_load_ && info.status() != QWebEngineLoadingInfo::LoadStartedStatus) {
      own_load_ = false;
      return;
    }
    if (!is_web(info.url())) return;
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) on_error_page_ = false;
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
      last_good_ = info.url();
      probe_timer_.stop();
      return;
    }
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus) return;
    switch (info.errorDomain()) {
      case QWebEngineLoadingInfo::ConnectionErrorDomain:
      case QWebEngineLoadingInfo::DnsErrorDomain:
        show(kUnreachable, info.url());
        waiting_for_ = info.url();
        probe_delay_ms_ = kFirstProbeDelayMs;
        probe_timer_.start(probe_delay_ms_);
        return;
      case QWebEngineLoadingInfo::CertificateErrorDomain:
        show(kNotSafe, info.url());
        return;
      default:
        return;
    }
  }

  // Asks the server quietly; the page loads again only once it answers,
  // so a portal that stays down does not flicker.
  void probe() {
    if (page_.isNull() || !on_error_page_) return;
    QNetworkRequest request(waiting_for_);
    request.setTransferTimeout(5000);
    QNetworkReply* reply = network_.head(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
      reply->deleteLater();
      const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
      if (page_.isNull() || !on_error_page_) return;
      if (answered) {
        page_->load(waiting_for_);
        return;
      }
      probe_delay_ms_ = std::min(probe_delay_ms_ * 2, kLongestProbeDelayMs);
      probe_timer_.start(probe_delay_ms_);
    });
  }

  QUrl last_address() const {
    if (page_.isNull()) return {};
    const QUrl current = page_->url();
    return is_web(current) ? current : last_good_;
  }

  // Shown at the address that failed, as the engine's own error pages are:
  // the view stays where the policy let it go.
  void show(const PageText& text, const QUrl& target) {
    if (page_.isNull()) return;
    on_error_page_ = true;
    own_load_ = true;
    page_->setHtml(page_html(text, target), target);
  }

  QPointer<QWebEnginePage> page_;
  QUrl last_good_;
  bool on_error_page_ = false;
  bool own_load_ = false;
  QUrl waiting_for_;
  QElapsedTimer since_automatic_reload_;
  QTimer probe_timer_;
  int probe_delay_ms_ = kFirstProbeDelayMs;
  QNetworkAccessManager network_;
};

}  // namespace

void install_error_pages(QWebEnginePage& page) {
  new ErrorPages(page);
}

void reload_after_crash(QWebEnginePage& page) {
  QObject::connect(&page, &QWebEnginePage::renderProcessTerminated, &page,
                   [&page](QWebEnginePage::RenderProcessTerminationStatus status) {
                     if (status == QWebEnginePage::NormalTerminationStatus) return;
                     QTimer::singleShot(0, &page,
                                        [&page] { page.triggerAction(QWebEnginePage::Reload); });
                   });
}

}  // namespace velunor::host::qt
