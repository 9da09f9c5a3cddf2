#pragma once

// A site's HTTP authentication and a proxy's authentication request in a page
// view get a Dutch dialog for user name and password instead of failing
// silently; cancelling it cancels the request.

class QWebEnginePage;

namespace velunor::host::qt {

void install_sign_in_prompts(QWebEnginePage& page);

}  // namespace velunor::host::qt
