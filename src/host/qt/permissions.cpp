#include "host/qt/permissions.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "host/permission_answers.h"
#include "shell/portal_address.h"
#include "url/url.h"

namespace velunor::host::qt {

namespace {

constexpr const char* kRemembered = "Uw keuze wordt onthouden.";
constexpr const char* kNotificationsKey = "notifications";

struct FeatureText {
  const char* key;      // in the answers file
  const char* request;  // in the dialog: "… vraagt toegang tot …"
  const char* detail = kRemembered;
  // Asked every time: an answer kept would let the page share the screen
  // later without anyone noticing.
  bool remembered = true;
};

std::optional<FeatureText> feature_text(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::MediaAudioCapture:
      return FeatureText{"microphone", "uw microfoon"};
    case QWebEnginePage::MediaVideoCapture:
      return FeatureText{"camera", "uw camera"};
    case QWebEnginePage::MediaAudioVideoCapture:
      return FeatureText{"camera-microphone", "uw camera en microfoon"};
    // The engine offers no choice of what to share: it shares the whole
    // screen, with several monitors the primary one (the first the X
    // server lists), whichever window asked. Its sound is never shared.
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
      return FeatureText{"screen", "uw scherm om het te delen",
                         "Het hele scherm wordt gedeeld, niet één venster; met meer dan één "
                         "beeldscherm het hoofdscherm. U wordt dit elke keer gevraagd.",
                         false};
    case QWebEnginePage::Notifications:
      return FeatureText{kNotificationsKey, "meldingen op het bureaublad"};
    default:
      return std::nullopt;
  }
}

// Only a web origin on an allowed portal host is asked about.
bool is_portal_origin(const QUrl& origin) {
  if (origin.scheme() != QLatin1String("http") && origin.scheme() != QLatin1String("https")) {
    return false;
  }
  const auto parsed = url::parse(origin.toString(QUrl::FullyEncoded).toStdString());
  return parsed && shell::is_allowed_url(*parsed, shell::portal_url());
}

void answer(QWebEnginePage& page, const QUrl& origin, QWebEnginePage::Feature feature,
            bool allowed) {
  page.setFeaturePermission(
      origin, feature,
      allowed ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser);
}

void ask(QWebEnginePage& page, const QUrl& origin, QWebEnginePage::Feature feature,
         const FeatureText& text, const PermissionAnswers& answers) {
  auto* view = qobject_cast<QWidget*>(QWebEngineView::forPage(&page));
  auto* box = new QMessageBox(view != nullptr ? view->window() : nullptr);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(QStringLiteral("Toestemming – Velunor"));
  box->setIcon(QMessageBox::Question);
  // The origin comes from outside: plain text, never markup.
  box->setTextFormat(Qt::PlainText);
  box->setText(QStringLiteral("%1 vraagt toegang tot %2.")
                   .arg(origin.toString(QUrl::RemovePath), QString::fromUtf8(text.request)));
  box->setInformativeText(QString::fromUtf8(text.detail));
  QPushButton* allow = box->addButton(QStringLiteral("&Toestaan"), QMessageBox::AcceptRole);
  QPushButton* deny = box->addButton(QStringLiteral("&Weigeren"), QMessageBox::RejectRole);
  box->setDefaultButton(deny);
  box->setEscapeButton(deny);
  QPointer<QWebEnginePage> guard(&page);
  QObject::connect(
      box, &QMessageBox::finished, box, [guard, box, allow, origin, feature, text, answers] {
        const bool allowed = box->clickedButton() == allow;
        if (text.remembered) {
          answers.remember(origin.toString(QUrl::FullyEncoded).toStdString(), text.key, allowed);
        }
        if (guard) answer(*guard, origin, feature, allowed);
      });
  box->open();
}

// The engine keeps no answer over a restart and asks about notifications
// only when a page requests them: until then `Notification.permission`
// reads "default". Given before the page loads, the saved answers are there
// from its first script on. The engine takes no other answer unasked.
void give_saved_notification_answers(QWebEnginePage& page, const PermissionAnswers& answers) {
  for (const auto& [origin, features] : answers.all()) {
    const auto saved = features.find(kNotificationsKey);
    const QUrl address(QString::fromStdString(origin));
    if (saved == features.end() || !is_portal_origin(address)) continue;
    answer(page, address, QWebEnginePage::Notifications, saved->second);
  }
}

}  // namespace

void install_permission_requests(QWebEnginePage& page, std::filesystem::path answers_file) {
  PermissionAnswers answers(std::move(answers_file));
  give_saved_notification_answers(page, answers);
  QObject::connect(
      &page, &QWebEnginePage::featurePermissionRequested, &page,
      [&page, answers = std::move(answers)](const QUrl& origin, QWebEnginePage::Feature feature) {
        const auto text = feature_text(feature);
        if (!text || !is_portal_origin(origin)) {
          answer(page, origin, feature, false);
          return;
        }
        const std::string key = origin.toString(QUrl::FullyEncoded).toStdString();
        if (const auto known = text->remembered ? answers.find(key, text->key) : std::nullopt) {
          answer(page, origin, feature, *known);
          return;
        }
        ask(page, origin, feature, *text, answers);
      });
}

}  // namespace velunor::host::qt
