#include "host/qt/page_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWebEngineProfile>
#include <string>
#include <vector>

#include "host/accept_languages.h"

namespace velunor::host::qt {

void speak_dutch() {
  const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
  QLocale::setDefault(dutch);
  QCoreApplication* application = QCoreApplication::instance();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // "qt" names Qt's modules' own catalogues, qtbase's among them; the
  // engine has one of its own where it is translated.
  for (const char* catalogue : {"qt", "qtwebengine"}) {
    auto* translator = new QTranslator(application);
    if (translator->load(dutch, QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) {
      QCoreApplication::installTranslator(translator);
    } else {
      delete translator;
    }
  }
}

void ask_pages_in_dutch(QWebEngineProfile& profile) {
  std::vector<std::string> system_languages;
  for (const QString& language : QLocale::system().uiLanguages()) {
    system_languages.push_back(language.toStdString());
  }
  profile.setHttpAcceptLanguage(QString::fromStdString(accept_languages(system_languages)));
}

}  // namespace velunor::host::qt
