#include "host/qt/page_dialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "config/config.h"

namespace velunor::host::qt {
namespace {

QString product_name() {
  return QString::fromUtf8(config::kProductName.data(),
                           static_cast<qsizetype>(config::kProductName.size()));
}

enum class Default { accept, reject };

// A message with Dutch buttons; Esc, and closing the dialog, choose the
// rejecting one when there is one. Returns whether the accepting one was
// chosen.
bool ask(QWidget* parent, QMessageBox::Icon icon, const QString& text, const QString& detail,
         const QString& accept, const QString& reject, Default chosen_by_return) {
  QMessageBox box(parent);
  box.setIcon(icon);
  box.setWindowTitle(product_name());
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  if (!detail.isEmpty()) box.setInformativeText(detail);
  QPushButton* accepting = box.addButton(accept, QMessageBox::AcceptRole);
  QPushButton* rejecting =
      reject.isEmpty() ? accepting : box.addButton(reject, QMessageBox::RejectRole);
  box.setDefaultButton(chosen_by_return == Default::accept ? accepting : rejecting);
  box.setEscapeButton(rejecting);
  box.exec();
  return box.clickedButton() == accepting;
}

}  // namespace

QWidget* page_dialog_parent(QWebEnginePage& page) {
  QWidget* view = QWebEngineView::forPage(&page);
  return view != nullptr ? view->window() : nullptr;
}

void show_page_alert(QWidget* parent, const QString& message) {
  ask(parent, QMessageBox::Information, message, {}, QStringLiteral("OK"), {}, Default::accept);
}

bool ask_page_confirm(QWidget* parent, const QString& message) {
  return ask(parent, QMessageBox::Question, message, {}, QStringLiteral("OK"),
             QStringLiteral("Annuleren"), Default::accept);
}

std::optional<QString> ask_page_prompt(QWidget* parent, const QString& message,
                                       const QString& default_value) {
  QDialog dialog(parent);
  dialog.setWindowTitle(product_name());
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QLabel(&dialog);
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setText(message);
  layout->addWidget(text);
  auto* field = new QLineEdit(default_value, &dialog);
  text->setBuddy(field);
  layout->addWidget(field);
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QStringLiteral("Annuleren"), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  field->selectAll();
  field->setFocus();
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return field->text();
}

bool ask_leave_page(QWidget* parent) {
  // Staying keeps the work, so it is what Return and Esc choose.
  return ask(parent, QMessageBox::Warning, QStringLiteral("Deze pagina verlaten?"),
             QStringLiteral("Wijzigingen die u heeft aangebracht, worden mogelijk niet "
                            "opgeslagen."),
             QStringLiteral("Verlaten"), QStringLiteral("Blijven"), Default::reject);
}

bool is_leave_page_question(const QString& message) {
  // The engine's own words, through its translation when there is one.
  return message == QCoreApplication::translate("QWebEnginePage",
                                                "Are you sure you want to leave this page? "
                                                "Changes that you made may not be saved.");
}

}  // namespace velunor::host::qt
