#pragma once

// Printing from page views: window.print() and Ctrl+P open the system print
// dialog (which also offers a PDF file) and print the page as it stands. One
// print at a time per view: the engine refuses a second while one runs.

class QWebEngineView;

namespace velunor::host::qt {

void install_page_printing(QWebEngineView& view);

}  // namespace velunor::host::qt
