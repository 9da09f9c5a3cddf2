// The floor of the application's design for the start-up bench: one
// frameless window with a title bar view loading a local bar page and a page
// view loading one address below it, both at once, in a profile kept on
// disk as the application's is (sign-ins must outlive the program),
// composed as the application composes on the machine, with every other
// engine default left alone.

#include <QApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <cstdio>

#include "host/qt/composition_choice.h"

namespace {

constexpr int kWidth = 1440;
constexpr int kHeight = 900;
constexpr int kBarHeight = 36;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bare_two_views BAR_PAGE_FILE URL\n");
    return 2;
  }
  // Composed as the application composes on this machine.
  velunor::host::qt::choose_composition();
  QApplication application(argc, argv);
  // Stored under the user's data folder, like any named profile.
  QWebEngineProfile profile(QStringLiteral("floor"));
  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
  window.resize(kWidth, kHeight);
  QWebEngineView bar(&window);
  bar.setPage(new QWebEnginePage(&profile, &bar));
  bar.setGeometry(0, 0, kWidth, kBarHeight);
  QWebEngineView page(&window);
  page.setPage(new QWebEnginePage(&profile, &page));
  page.setGeometry(0, kBarHeight, kWidth, kHeight - kBarHeight);
  bar.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
  page.load(QUrl(QString::fromLocal8Bit(argv[2])));
  window.show();
  return QApplication::exec();
}
