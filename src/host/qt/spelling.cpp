#include "host/qt/spelling.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <QWebEngineProfile>

namespace velunor::host::qt {

namespace {

constexpr const char* kVariable = "QTWEBENGINE_DICTIONARIES_PATH";

QString beside_program() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/qtwebengine_dictionaries");
}

QString installed() {
  return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                         QStringLiteral("/../share/velunor-portal/qtwebengine_dictionaries"));
}

QString dictionary_folder() {
  const QString chosen = qEnvironmentVariable(kVariable);
  return chosen.isEmpty() ? beside_program() : chosen;
}

bool has_dictionary(const QString& language) {
  return QFileInfo::exists(dictionary_folder() + QLatin1Char('/') + language +
                           QStringLiteral(".bdic"));
}

}  // namespace

void point_engine_at_dictionaries() {
  if (qEnvironmentVariableIsSet(kVariable) || QFileInfo::exists(beside_program())) return;
  if (QFileInfo::exists(installed())) qputenv(kVariable, QFile::encodeName(installed()));
}

void enable_spelling(QWebEngineProfile& profile) {
  QStringList languages{QStringLiteral("nl-NL")};
  for (const QString& language : QLocale::system().uiLanguages()) {
    if (!languages.contains(language) && has_dictionary(language)) languages.append(language);
  }
  profile.setSpellCheckLanguages(languages);
  profile.setSpellCheckEnabled(true);
}

}  // namespace velunor::host::qt
