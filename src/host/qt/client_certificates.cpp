#include "host/qt/client_certificates.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSslCertificate>
#include <QVBoxLayout>
#include <QWebEngineClientCertificateSelection>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace velunor::host::qt {

namespace {

QString first_or_empty(const QStringList& values) {
  return values.isEmpty() ? QString() : values.first();
}

// Who the certificate names, who issued it and until when it holds.
QString describe(const QSslCertificate& certificate) {
  QString name = first_or_empty(certificate.subjectInfo(QSslCertificate::CommonName));
  if (name.isEmpty()) name = certificate.subjectDisplayName();
  const QString issuer = first_or_empty(certificate.issuerInfo(QSslCertificate::CommonName));
  return QStringLiteral("%1 (uitgegeven door %2, geldig tot %3)")
      .arg(name, issuer, certificate.expiryDate().date().toString(Qt::ISODate));
}

void ask(QWebEnginePage& page, QWebEngineClientCertificateSelection selection) {
  const QList<QSslCertificate> certificates = selection.certificates();
  if (certificates.isEmpty()) {
    selection.selectNone();
    return;
  }
  QWidget* view = QWebEngineView::forPage(&page);
  auto* dialog = new QDialog(view != nullptr ? view->window() : nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(QStringLiteral("Certificaat kiezen – Velunor"));
  auto* layout = new QVBoxLayout(dialog);
  // The host comes from outside: plain text, never markup.
  auto* text = new QLabel(dialog);
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setText(QStringLiteral("%1 vraagt om een certificaat om u te herkennen. Kies er een.")
                    .arg(selection.host().host()));
  layout->addWidget(text);
  auto* list = new QListWidget(dialog);
  for (const QSslCertificate& certificate : certificates) list->addItem(describe(certificate));
  list->setCurrentRow(0);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(dialog);
  buttons->addButton(QStringLiteral("Kiezen"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QStringLiteral("Geen certificaat"), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemActivated, dialog, &QDialog::accept);
  layout->addWidget(buttons);
  // Every way out answers the engine, which waits for it.
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [selection, certificates, list](int result) mutable {
                     const int row = list->currentRow();
                     if (result == QDialog::Accepted && row >= 0 && row < certificates.size()) {
                       selection.select(certificates.at(row));
                     } else {
                       selection.selectNone();
                     }
                   });
  list->setFocus();
  dialog->open();
}

}  // namespace

void install_client_certificate_choice(QWebEnginePage& page) {
  QObject::connect(
      &page, &QWebEnginePage::selectClientCertificate, &page,
      [&page](QWebEngineClientCertificateSelection selection) { ask(page, std::move(selection)); });
}

}  // namespace velunor::host::qt
