#pragma once

// What a sign-in prompt for HTTP authentication says, and whether there is
// one at all: only the page's own origin may ask. A frame or a resource of
// another origin that answers 401 gets no prompt, since its prompt would
// stand over the portal as if the portal asked.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velunor::host {

struct SignInQuestion {
  // Who asks (scheme, host and port) and the site's own name for it, as
  // plain text.
  std::string text;
  // Over plain http: the prompt warns.
  bool unencrypted = false;
};

inline constexpr std::string_view kUnencryptedWarning =
    "Let op: deze verbinding is niet versleuteld (http). Uw gebruikersnaam en wachtwoord gaan "
    "leesbaar over het netwerk.";

// Nothing when `request_url` is not of the origin of one of `page_urls` (the
// top-level document's address and the one it is going to).
std::optional<SignInQuestion> site_sign_in_question(std::string_view request_url,
                                                    std::span<const std::string> page_urls,
                                                    std::string_view realm);

SignInQuestion proxy_sign_in_question(std::string_view proxy_host, std::string_view realm);

}  // namespace velunor::host
