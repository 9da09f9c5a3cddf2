// The yardstick for the application's start-up and memory: one web view in
// one window loading one address, composed as the application composes on
// the machine, with every other engine default left alone.

#include <QApplication>
#include <QUrl>
#include <QWebEngineView>
#include <cstdio>

#include "host/qt/composition_choice.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bare_webview URL\n");
    return 2;
  }
  // Composed as the application composes on this machine.
  velunor::host::qt::choose_composition();
  QApplication application(argc, argv);
  QWebEngineView view;
  view.resize(1440, 864);
  view.load(QUrl(QString::fromLocal8Bit(argv[1])));
  view.show();
  return QApplication::exec();
}
