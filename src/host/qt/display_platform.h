#pragma once

// Choosing and checking the display platform before Qt starts: Qt aborts
// the process when its platform cannot start, so the checks here turn that
// into an error the start-up can report.

#include "common/result.h"

namespace velunor::host::qt {

// Under a Wayland session the program runs through XWayland, where windows
// may place themselves (the notification window, pop-outs); a platform the
// user chose with QT_QPA_PLATFORM is kept.
void prefer_x11_under_wayland();

// Whether the platform Qt is going to use exists and its display answers.
Status check_display_platform();

}  // namespace velunor::host::qt
