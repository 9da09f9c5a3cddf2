#pragma once

// What a page view shows when its page cannot be shown: after its renderer
// process died, a Dutch page with "Opnieuw laden" that reloads once by
// itself; when the portal cannot be reached, a Dutch page with "Opnieuw
// proberen" that retries by itself once the server answers again; on a
// certificate error, a Dutch page that offers no way past it. They replace
// the engine's English error pages. A packaged page whose renderer died just
// loads again.

class QWebEnginePage;

namespace velunor::host::qt {

void install_error_pages(QWebEnginePage& page);
void reload_after_crash(QWebEnginePage& page);

}  // namespace velunor::host::qt
