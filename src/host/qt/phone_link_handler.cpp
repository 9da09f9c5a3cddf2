#include "host/qt/phone_link_handler.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "common/atomic_file.h"
#include "host/home_folder.h"

namespace velunor::host::qt {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool entry_installed() {
  std::vector<std::filesystem::path> folders;
  if (auto user = xdg_base_folder("XDG_DATA_HOME", ".local/share")) folders.push_back(*user);
  std::string system = variable("XDG_DATA_DIRS");
  if (system.empty()) system = "/usr/local/share:/usr/share";
  std::stringstream list(system);
  for (std::string folder; std::getline(list, folder, ':');) {
    if (!folder.empty()) folders.emplace_back(folder);
  }
  std::error_code error;
  for (const auto& folder : folders) {
    if (std::filesystem::exists(folder / "applications" / kDesktopEntryName, error)) return true;
  }
  return false;
}

// A program path as one argument of an Exec line. Plain paths stay as they
// are (some openers read the first word literally); others are quoted, with
// the characters the desktop entry format reserves escaped, then the escapes
// of its string values.
std::string exec_argument(const std::string& path) {
  const bool plain = std::all_of(path.begin(), path.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 ||
           std::string_view("/._-+@,:").find(static_cast<char>(c)) != std::string_view::npos;
  });
  if (plain) return path;
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

std::string desktop_entry_text(const std::filesystem::path& program) {
  const std::string exec = exec_argument(program.string());
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Velunor Portaal\n"
         "Exec=" +
         exec +
         " %u\n"
         "Icon=velunor-portal\n"
         "MimeType=x-scheme-handler/tel;x-scheme-handler/callto;\n"
         "Categories=Network;Telephony;\n"
         "Keywords=portaal;bellen;telefoon;chat;whatsapp;e-mail;orders;\n"
         "Terminal=false\n"
         "Actions=quit;\n"
         "\n"
         "[Desktop Action quit]\n"
         "Name=Afsluiten\n"
         "Exec=" +
         exec + " --quit\n";
}

void make_phone_link_handler() {
  const auto user_data = xdg_base_folder("XDG_DATA_HOME", ".local/share");
  if (user_data && !entry_installed()) {
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    (void)write_file_atomically(*user_data / "applications" / kDesktopEntryName,
                                desktop_entry_text(program));
  }
  QProcess::startDetached(
      QStringLiteral("xdg-mime"),
      {QStringLiteral("default"), QString::fromLatin1(kDesktopEntryName),
       QStringLiteral("x-scheme-handler/tel"), QStringLiteral("x-scheme-handler/callto")});
}

}  // namespace velunor::host::qt
