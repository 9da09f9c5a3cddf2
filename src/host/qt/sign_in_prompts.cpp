#include "host/qt/sign_in_prompts.h"

#include <QAuthenticator>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <array>
#include <string>

#include "host/sign_in_question.h"

namespace velunor::host::qt {

namespace {

QLabel* plain_label(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Host and realm come from outside: plain text, never markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(QString::fromStdString(text));
  return label;
}

// The engine wants the answer before the signal returns: a modal dialog, on
// the heap, since the window it stands over may go while it is open and take
// it along.
void ask(QWebEnginePage& page, const SignInQuestion& question, QAuthenticator& authenticator) {
  QWidget* view = QWebEngineView::forPage(&page);
  QPointer<QDialog> dialog = new QDialog(view != nullptr ? view->window() : nullptr);
  dialog->setWindowTitle(QStringLiteral("Aanmelden – Velunor"));
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(plain_label(question.text, dialog));
  if (question.unencrypted) {
    QLabel* warning = plain_label(std::string(kUnencryptedWarning), dialog);
    warning->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold;"));
    layout->addWidget(warning);
  }
  auto* form = new QFormLayout();
  auto* user = new QLineEdit(dialog);
  auto* password = new QLineEdit(dialog);
  password->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Gebruikersnaam"), user);
  form->addRow(QStringLiteral("Wachtwoord"), password);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(dialog);
  buttons->addButton(QStringLiteral("Aanmelden"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QStringLiteral("Annuleren"), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  user->setFocus();
  const bool accepted = dialog->exec() == QDialog::Accepted && !dialog.isNull();
  if (!accepted) {
    // An empty authenticator cancels the request.
    authenticator = QAuthenticator();
  } else {
    authenticator.setUser(user->text());
    authenticator.setPassword(password->text());
  }
  delete dialog.data();
}

std::string address_of(const QUrl& url) {
  return url.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

void install_sign_in_prompts(QWebEnginePage& page) {
  QObject::connect(&page, &QWebEnginePage::authenticationRequired, &page,
                   [&page](const QUrl& address, QAuthenticator* authenticator) {
                     // The engine does not say which frame asks; the page's own address,
                     // or the one its top-level document is going to, tells its own
                     // requests from those of other origins.
                     const std::array<std::string, 2> page_urls{address_of(page.url()),
                                                                address_of(page.requestedUrl())};
                     const auto question = site_sign_in_question(
                         address_of(address), page_urls, authenticator->realm().toStdString());
                     if (!question) {
                       *authenticator = QAuthenticator();
                       return;
                     }
                     ask(page, *question, *authenticator);
                   });
  QObject::connect(
      &page, &QWebEnginePage::proxyAuthenticationRequired, &page,
      [&page](const QUrl&, QAuthenticator* authenticator, const QString& proxy_host) {
        ask(page,
            proxy_sign_in_question(proxy_host.toStdString(), authenticator->realm().toStdString()),
            *authenticator);
      });
}

}  // namespace velunor::host::qt
