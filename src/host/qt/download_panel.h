#pragma once

// The small Dutch window that shows the session's downloads: progress, the
// outcome, and buttons to open the file or its folder, or to cancel. Names
// and reasons show as plain text.

#include <QMap>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace velunor::host::qt {

class DownloadPanel : public QWidget {
  Q_OBJECT

 public:
  DownloadPanel();

  // A new row, shown at the top; the panel comes up without taking the
  // keyboard from the page the user works in.
  int add(const QString& name, std::function<void()> cancel);
  void show_progress(int row, qint64 received, qint64 total);
  // Done under `name`; the row's buttons now open the file or its folder.
  void show_done(int row, const QString& name, std::function<void()> open_file,
                 std::function<void()> open_folder);
  void show_failed(int row, const QString& reason);

 private:
  struct Row {
    QLabel* name = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* status = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* open_file = nullptr;
    QPushButton* open_folder = nullptr;
  };
  void finish(Row& row, const QString& status);

  QVBoxLayout* rows_layout_ = nullptr;
  QMap<int, Row> rows_;
  int next_row_ = 0;
};

}  // namespace velunor::host::qt
