#pragma once

// Where the unread count shows on a Linux desktop besides the tray tooltip:
// over the window's own icon (_NET_WM_ICON, which X11 taskbars show) and on
// the application's launcher (the LauncherEntry signal on the session bus,
// which docks and some panels show).

#include <QIcon>
#include <cstdint>

#include "host/host.h"

namespace velunor::host::qt {

// The application icon with the overlay over its bottom right quarter, at
// every size the icon has.
QIcon icon_with_overlay(const QIcon& icon, const RgbaImage& overlay);

// Skipped without a session bus.
void send_launcher_count(std::uint32_t count);

}  // namespace velunor::host::qt
