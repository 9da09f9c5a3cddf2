#pragma once

// Frameless windows resize from their border: thin grips along every edge and
// in every corner hand the drag to the window manager's own move/resize, so it
// snaps and keeps to the minimum size as it does for any window.

class QWidget;

namespace velunor::host::qt {

// Puts the grips on `window` (a top-level widget); they follow its size, stay
// above its views, and step aside while it is maximised, full screen or of a
// fixed size.
void install_resize_grips(QWidget& window);

}  // namespace velunor::host::qt
