#pragma once

// The languages pages are asked to answer in: Dutch, the portal's language,
// before the system's own.

#include <span>
#include <string>

namespace velunor::host {

// The Accept-Language value "nl-NL,nl;q=0.9" followed by each of the
// system's languages (BCP 47 tags, most wanted first) not named yet, with a
// weight 0.1 lower each down to 0.1. Anything that is not a plain language
// tag ("C", "en_US", text with commas) is left out.
std::string accept_languages(std::span<const std::string> system_languages);

}  // namespace velunor::host
