#include "host/qt/download_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velunor::host::qt {

namespace {

QString size_text(qint64 bytes) {
  return QLocale(QLocale::Dutch).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

}  // namespace

DownloadPanel::DownloadPanel() : QWidget(nullptr, Qt::Window) {
  setWindowTitle(QStringLiteral("Downloads – Velunor"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  resize(460, 260);
  auto* outer = new QVBoxLayout(this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* list = new QWidget(scroll);
  rows_layout_ = new QVBoxLayout(list);
  rows_layout_->addStretch();
  scroll->setWidget(list);
  outer->addWidget(scroll);
}

int DownloadPanel::add(const QString& name, std::function<void()> cancel) {
  const int id = next_row_++;
  auto* box = new QWidget();
  auto* layout = new QVBoxLayout(box);
  Row row;
  // Names and reasons come from outside: plain text, never markup.
  row.name = new QLabel(box);
  row.name->setTextFormat(Qt::PlainText);
  row.name->setText(name);
  row.name->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row.progress = new QProgressBar(box);
  row.progress->setRange(0, 0);
  row.status = new QLabel(box);
  row.status->setTextFormat(Qt::PlainText);
  row.status->setText(QStringLiteral("Bezig…"));
  auto* buttons = new QHBoxLayout();
  row.cancel = new QPushButton(QStringLiteral("Annuleren"), box);
  row.open_file = new QPushButton(QStringLiteral("Openen"), box);
  row.open_folder = new QPushButton(QStringLiteral("Map openen"), box);
  row.open_file->hide();
  row.open_folder->hide();
  if (cancel) connect(row.cancel, &QPushButton::clicked, this, std::move(cancel));
  buttons->addWidget(row.status, 1);
  buttons->addWidget(row.cancel);
  buttons->addWidget(row.open_file);
  buttons->addWidget(row.open_folder);
  layout->addWidget(row.name);
  layout->addWidget(row.progress);
  layout->addLayout(buttons);
  rows_layout_->insertWidget(0, box);
  rows_.insert(id, row);
  if (!isVisible()) show();
  raise();
  return id;
}

void DownloadPanel::show_progress(int id, qint64 received, qint64 total) {
  auto row = rows_.find(id);
  if (row == rows_.end()) return;
  if (total > 0) {
    row->progress->setRange(0, 1000);
    row->progress->setValue(static_cast<int>(received * 1000 / total));
    row->status->setText(
        QStringLiteral("Bezig: %1 van %2").arg(size_text(received), size_text(total)));
  } else {
    row->status->setText(QStringLiteral("Bezig: %1").arg(size_text(received)));
  }
}

void DownloadPanel::show_done(int id, const QString& name, std::function<void()> open_file,
                              std::function<void()> open_folder) {
  auto row = rows_.find(id);
  if (row == rows_.end()) return;
  row->name->setText(name);
  connect(row->open_file, &QPushButton::clicked, this, std::move(open_file));
  connect(row->open_folder, &QPushButton::clicked, this, std::move(open_folder));
  finish(*row, QStringLiteral("Klaar"));
  row->open_file->show();
  row->open_folder->show();
}

void DownloadPanel::show_failed(int id, const QString& reason) {
  auto row = rows_.find(id);
  if (row == rows_.end()) return;
  finish(*row, reason);
}

void DownloadPanel::finish(Row& row, const QString& status) {
  row.progress->hide();
  row.cancel->hide();
  row.status->setText(status);
}

}  // namespace velunor::host::qt
