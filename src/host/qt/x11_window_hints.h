#pragma once

// Window manager hints Qt has no API for on X11.

#include <string>

class QRect;
class QWindow;

namespace velunor::host::qt {

// Keeps the window out of the taskbar and the pager. Must be called before
// each mapping: the window manager drops the window's states when it is
// withdrawn, and Qt keeps states it finds on an unmapped window. Does
// nothing outside X11.
void skip_taskbar_and_pager(QWindow& window);

// Puts the window at exactly this rectangle of physical pixels, which Qt's
// logical coordinates cannot always name at fractional scales; a window of
// fixed size tells the window manager that size, with no resize steps.
// Does nothing outside X11.
void place_exactly(QWindow& window, const QRect& physical, bool fixed_size);

// Brings the window to the front with a launching desktop's startup id: the
// id goes on the window (_NET_STARTUP_ID), the window manager is asked to
// activate it at the id's time (_NET_ACTIVE_WINDOW), and the launch
// feedback ends (the startup-notification "remove" message). False outside
// X11.
bool activate_with_startup_id(QWindow& window, const std::string& startup_id);

}  // namespace velunor::host::qt
