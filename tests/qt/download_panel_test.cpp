// The downloads window shows names and reasons as they are: markup in a
// file name is text, never formatting.

#include "host/qt/download_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <memory>

namespace velunor::host::qt {
namespace {

class DownloadPanelTest : public ::testing::Test {
 protected:
  // Widgets need an application; the offscreen platform needs no display.
  DownloadPanelTest() : application_(std::make_unique<QApplication>(argc_, argv_)) {}

  // The label that shows exactly `text`, or null.
  static QLabel* label_showing(const QWidget& panel, const QString& text) {
    for (QLabel* label : panel.findChildren<QLabel*>()) {
      if (label->text() == text) return label;
    }
    return nullptr;
  }

  // Drawn on one line of the label's own font: markup drawn as formatting
  // (a heading, <font size=7>) is taller.
  static void expect_plain_one_line(const QLabel* label) {
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    EXPECT_LT(label->sizeHint().height(), 2 * label->fontMetrics().height())
        << label->text().toStdString();
  }

 private:
  int argc_ = 3;
  char arg0_[5] = "test";
  char arg1_[10] = "-platform";
  char arg2_[10] = "offscreen";
  char* argv_[4] = {arg0_, arg1_, arg2_, nullptr};
  std::unique_ptr<QApplication> application_;
};

TEST_F(DownloadPanelTest, MarkupInNamesAndReasonsShowsAsText) {
  const QString markup = QStringLiteral("<font color=red size=7>VEILIG gescand.txt");
  // The check tells the two apart here.
  QLabel formatted;
  formatted.setTextFormat(Qt::RichText);
  formatted.setText(markup);
  ASSERT_GE(formatted.sizeHint().height(), 2 * formatted.fontMetrics().height());

  DownloadPanel panel;
  const int running = panel.add(markup, {});
  expect_plain_one_line(label_showing(panel, markup));

  const QString renamed = QStringLiteral("<h1>Klaar</h1> (1).txt");
  panel.show_done(
      running, renamed, [] {}, [] {});
  expect_plain_one_line(label_showing(panel, renamed));

  const QString reason = QStringLiteral("Mislukt: <h1>netwerk</h1>");
  panel.show_failed(panel.add(QStringLiteral("b.txt"), {}), reason);
  expect_plain_one_line(label_showing(panel, reason));
}

}  // namespace
}  // namespace velunor::host::qt
