#pragma once

// What the portal's page views (main window and pop-outs) may do beyond the
// engine's defaults:
// - play sound before the user's first click: an incoming call rings in a
//   portal nobody has touched since it loaded. The engine decides this per
//   page, so a frame of another origin inside a portal page may play too;
// - share the screen, behind the Dutch permission prompt (permissions.h);
// - write text to the clipboard (a "copy number" button). Reading it stays
//   refused: the engine would allow it without asking anyone.

class QWebEnginePage;

namespace velunor::host::qt {

void apply_page_view_settings(QWebEnginePage& page);

}  // namespace velunor::host::qt
