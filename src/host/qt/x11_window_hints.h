#pragma once

// Window manager hints Qt has no API for on X11.

class QWindow;

namespace velunor::host::qt {

// Keeps the window out of the taskbar and the pager. Must be called before
// each mapping: the window manager drops the window's states when it is
// withdrawn, and Qt keeps states it finds on an unmapped window. Does
// nothing outside X11.
void skip_taskbar_and_pager(QWindow& window);

}  // namespace velunor::host::qt
