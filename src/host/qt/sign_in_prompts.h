#pragma once

// A site's HTTP authentication and a proxy's authentication request in a page
// view get a Dutch dialog for user name and password instead of failing
// silently; cancelling it cancels the request. The dialog names who asks by
// scheme, host and port, and warns when the connection is plain http. A
// site's request of another origin than the page's (a foreign frame's, or a
// resource's) is refused without a prompt.

class QWebEnginePage;

namespace velunor::host::qt {

void install_sign_in_prompts(QWebEnginePage& page);

}  // namespace velunor::host::qt
