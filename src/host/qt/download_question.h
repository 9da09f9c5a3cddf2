#pragma once

// The Dutch question whether a download may be saved, for downloads that are
// not plainly the portal's own answer to the user's click.

#include <functional>

class QString;
class QWidget;

namespace velunor::host::qt {

inline constexpr const char* kDownloadQuestionTitle = "Download toestaan? – Velunor";

// A dialog over `parent`'s window with `text` as plain text; `answered` gets
// true for "Toestaan", once. "Weigeren" is the default, also for Esc, a
// closed dialog and one that goes with its window. The engine goes on
// meanwhile: the dialog holds only its window.
void ask_to_save_download(QWidget* parent, const QString& text,
                          std::function<void(bool allowed)> answered);

}  // namespace velunor::host::qt
