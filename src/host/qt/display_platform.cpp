#include "host/qt/display_platform.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace velunor::host::qt {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

QStringList installed_platforms() {
  QStringList names;
  const QDir folder(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
  for (const QString& file : folder.entryList({QStringLiteral("libq*.so")}, QDir::Files)) {
    names << file.mid(4, file.size() - 7);
  }
  return names;
}

Status reach_x_display() {
  const std::string display = variable("DISPLAY");
  if (display.empty())
    return make_error("no display: set DISPLAY to an X server (for example Xvfb)");
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool failed = xcb_connection_has_error(connection) != 0;
  xcb_disconnect(connection);
  if (failed) return make_error("cannot open the X display \"" + display + "\"");
  return {};
}

Status reach_wayland_display() {
  std::string name = variable("WAYLAND_DISPLAY");
  if (name.empty()) name = "wayland-0";
  std::filesystem::path socket_path(name);
  if (socket_path.is_relative())
    socket_path = std::filesystem::path(variable("XDG_RUNTIME_DIR")) / name;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = socket_path.string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool reached = false;
  if (fd >= 0 && text.size() < sizeof(address.sun_path)) {
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    reached = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  if (fd >= 0) ::close(fd);
  if (!reached) return make_error("cannot reach the Wayland display \"" + name + "\"");
  return {};
}

// One entry of QT_QPA_PLATFORM ("xcb", "wayland", "offscreen:size=…").
Status check_platform(const QString& entry, const QStringList& installed) {
  const QString name = entry.section(QLatin1Char(':'), 0, 0);
  if (!installed.contains(name)) {
    return make_error("the display platform \"" + name.toStdString() +
                      "\" is not available (available: " +
                      installed.join(QStringLiteral(", ")).toStdString() + ")");
  }
  if (name == QLatin1String("xcb")) return reach_x_display();
  if (name.startsWith(QLatin1String("wayland"))) return reach_wayland_display();
  return {};
}

}  // namespace

void prefer_x11_under_wayland() {
  if (!variable("QT_QPA_PLATFORM").empty() || variable("DISPLAY").empty()) return;
  if (variable("WAYLAND_DISPLAY").empty() && variable("XDG_SESSION_TYPE") != "wayland") return;
  setenv("QT_QPA_PLATFORM", "xcb", 1);
}

Status check_display_platform() {
  const QStringList installed = installed_platforms();
  const std::string chosen = variable("QT_QPA_PLATFORM");
  if (chosen.empty()) {
    // Qt's own choice on this system: the X server.
    if (variable("DISPLAY").empty() && variable("WAYLAND_DISPLAY").empty()) {
      return make_error(
          "no display: set DISPLAY to an X server (for example Xvfb) or WAYLAND_DISPLAY");
    }
    return variable("DISPLAY").empty() ? check_platform(QStringLiteral("wayland"), installed)
                                       : reach_x_display();
  }
  // Qt tries the entries of a list in order and takes the first that starts.
  Status first_failure;
  for (const QString& entry : QString::fromStdString(chosen).split(QLatin1Char(';'))) {
    Status status = check_platform(entry, installed);
    if (status) return status;
    if (first_failure) first_failure = status;
  }
  return first_failure;
}

}  // namespace velunor::host::qt
