#pragma once

// Window manager hints Qt has no API for on X11.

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

}  // namespace velunor::host::qt
