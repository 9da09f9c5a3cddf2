#include "host/qt/sign_in_prompts.h"

#include <QAuthenticator>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace velunor::host::qt {

namespace {

// The engine wants the answer before the signal returns: a modal dialog.
void ask(QWebEnginePage& page, const QString& question, QAuthenticator& authenticator) {
  QWidget* view = QWebEngineView::forPage(&page);
  QDialog dialog(view != nullptr ? view->window() : nullptr);
  dialog.setWindowTitle(QStringLiteral("Aanmelden – Velunor"));
  auto* layout = new QVBoxLayout(&dialog);
  // Host and realm come from outside: plain text, never markup.
  auto* text = new QLabel(&dialog);
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setText(question);
  layout->addWidget(text);
  auto* form = new QFormLayout();
  auto* user = new QLineEdit(&dialog);
  auto* password = new QLineEdit(&dialog);
  password->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Gebruikersnaam"), user);
  form->addRow(QStringLiteral("Wachtwoord"), password);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(QStringLiteral("Aanmelden"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QStringLiteral("Annuleren"), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  user->setFocus();
  if (dialog.exec() != QDialog::Accepted) {
    // An empty authenticator cancels the request.
    authenticator = QAuthenticator();
    return;
  }
  authenticator.setUser(user->text());
  authenticator.setPassword(password->text());
}

QString realm_text(const QAuthenticator& authenticator) {
  return authenticator.realm().isEmpty() ? QString()
                                         : QStringLiteral(" (%1)").arg(authenticator.realm());
}

}  // namespace

void install_sign_in_prompts(QWebEnginePage& page) {
  QObject::connect(&page, &QWebEnginePage::authenticationRequired, &page,
                   [&page](const QUrl& address, QAuthenticator* authenticator) {
                     ask(page,
                         QStringLiteral("%1 vraagt om een gebruikersnaam en wachtwoord%2.")
                             .arg(address.host(), realm_text(*authenticator)),
                         *authenticator);
                   });
  QObject::connect(
      &page, &QWebEnginePage::proxyAuthenticationRequired, &page,
      [&page](const QUrl&, QAuthenticator* authenticator, const QString& proxy_host) {
        ask(page,
            QStringLiteral("De proxyserver %1 vraagt om een gebruikersnaam en wachtwoord%2.")
                .arg(proxy_host, realm_text(*authenticator)),
            *authenticator);
      });
}

}  // namespace velunor::host::qt
