#include "host/sign_in_question.h"

#include "common/unicode.h"
#include "host/address_origin.h"

namespace velunor::host {
namespace {

// The realm is the server's own text: one line, read as it is, and short.
constexpr std::size_t kLongestRealm = 120;

std::string realm_sentence(std::string_view realm) {
  const std::string clean = unicode::without_controls(realm);
  if (clean.empty()) return {};
  const std::string_view shown = unicode::utf8_prefix(clean, kLongestRealm);
  return "\nDe server noemt dit: \"" + std::string(shown) +
         (shown.size() < clean.size() ? "…" : "") + "\".";
}

}  // namespace

std::optional<SignInQuestion> site_sign_in_question(std::string_view request_url,
                                                    std::span<const std::string> page_urls,
                                                    std::string_view realm) {
  const auto origin = origin_of(request_url);
  if (!origin) return std::nullopt;
  bool own = false;
  for (const std::string& page_url : page_urls) own = own || origin_of(page_url) == origin;
  if (!own) return std::nullopt;
  return SignInQuestion{
      *origin + " vraagt om een gebruikersnaam en wachtwoord." + realm_sentence(realm),
      origin->starts_with("http:")};
}

SignInQuestion proxy_sign_in_question(std::string_view proxy_host, std::string_view realm) {
  return {"De proxyserver " + unicode::without_controls(proxy_host) +
              " vraagt om een gebruikersnaam en wachtwoord." + realm_sentence(realm),
          false};
}

}  // namespace velunor::host
