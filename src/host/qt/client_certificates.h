#pragma once

// A site's request for a client certificate in a page view: the user picks
// one of the certificates the system offers (on Linux the user's NSS
// database) in a Dutch list, or none, which the site then refuses or allows.

class QWebEnginePage;

namespace velunor::host::qt {

void install_client_certificate_choice(QWebEnginePage& page);

}  // namespace velunor::host::qt
