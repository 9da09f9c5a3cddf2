#pragma once

// The dialogs a page asks for (`alert`, `confirm`, `prompt`) and the
// engine's question before a page with unsaved work is left, in Dutch and
// titled with the product's name rather than the page's address. The page's
// text is shown as plain text. Each waits for the user: the engine wants the
// answer before the call returns.

#include <QString>
#include <optional>

class QWebEnginePage;
class QWidget;

namespace velunor::host::qt {

// The window of the page's view, which the dialogs belong to.
QWidget* page_dialog_parent(QWebEnginePage& page);

void show_page_alert(QWidget* parent, const QString& message);
bool ask_page_confirm(QWidget* parent, const QString& message);
// The text typed, or nothing when cancelled.
std::optional<QString> ask_page_prompt(QWidget* parent, const QString& message,
                                       const QString& default_value);
// Whether to leave the page; staying is the default answer.
bool ask_leave_page(QWidget* parent);

// Whether a confirm the engine asks for is its question before leaving a
// page, which it words itself.
bool is_leave_page_question(const QString& message);

}  // namespace velunor::host::qt
