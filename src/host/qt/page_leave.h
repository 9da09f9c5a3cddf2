#pragma once

// Asking a page whether it may be left for good: the engine runs its
// `beforeunload`, which may have the user asked whether to leave, and on
// agreement its `unload`, then reports the page closing.

#include <functional>

class QWebEnginePage;

namespace velunor::host::qt {

// Answers once, on the event-loop thread: true once the page agreed, false
// when the user chose to stay. A page that neither answers nor shows the
// question for a few seconds agrees (one not yet set up, a renderer gone),
// and so does one destroyed meanwhile. Asking a page that is being asked
// waits for the same answer.
void ask_page_to_close(QWebEnginePage& page, std::function<void(bool agreed)> answer);

// The engine's question before a page with unsaved work is left (on a close
// asked above, a reload or a navigation), in the Dutch dialog. Returns
// whether to leave; a close being asked learns the user's answer.
bool answer_leave_question(QWebEnginePage& page);

}  // namespace velunor::host::qt
