#include "host/qt/download_question.h"

#include <QMessageBox>
#include <QPushButton>
#include <memory>
#include <utility>

namespace velunor::host::qt {

void ask_to_save_download(QWidget* parent, const QString& text,
                          std::function<void(bool allowed)> answered) {
  auto* box = new QMessageBox(parent != nullptr ? parent->window() : nullptr);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(QString::fromUtf8(kDownloadQuestionTitle));
  box->setIcon(QMessageBox::Warning);
  // The origin and the file name come from outside: plain text, never markup.
  box->setTextFormat(Qt::PlainText);
  box->setText(text);
  QPushButton* allow = box->addButton(QStringLiteral("&Toestaan"), QMessageBox::AcceptRole);
  QPushButton* refuse = box->addButton(QStringLiteral("&Weigeren"), QMessageBox::RejectRole);
  box->setDefaultButton(refuse);
  box->setEscapeButton(refuse);
  // Answered once: by a button, or as refused when the box goes otherwise.
  auto pending = std::make_shared<std::function<void(bool)>>(std::move(answered));
  const auto answer = [pending](bool allowed) {
    if (!*pending) return;
    auto once = std::exchange(*pending, nullptr);
    once(allowed);
  };
  QObject::connect(box, &QDialog::finished, box,
                   [answer, box, allow] { answer(box->clickedButton() == allow); });
  QObject::connect(box, &QObject::destroyed, [answer] { answer(false); });
  box->open();
}

}  // namespace velunor::host::qt
