#pragma once

// A view is given its page, and shown, only when that page is to load;
// asking a view without one makes it a page of its own. This runs an action
// with the view's page once the view is shown with it.

#include <functional>

class QWebEnginePage;
class QWebEngineView;

namespace velunor::host::qt {

// At once when the view is already shown; otherwise at its next showing.
// Nothing runs if the view goes first.
void when_shown_with_page(QWebEngineView& view, std::function<void(QWebEnginePage&)> action);

}  // namespace velunor::host::qt
