/*
 * Compiles a pattern constructor string into eight per-component matchers and tests URLs against
 * them. UrlPattern::parse splits the string into a PatternInit, apply_base fills missing
 * components from an optional base URL, and compile_components turns each into a PatternComponent
 * with its canonicalizer. The protocol is compiled first because whether it can match a special
 * scheme picks the hostname and pathname rules. test() compares each raw record field with its
 * component and succeeds only when all eight match.
 */
#include "url/url_pattern.h"

#include "url/pattern_canonicalize.h"
#include "url/pattern_component.h"
#include "url/pattern_constructor.h"
#include "url/scheme.h"

namespace velunor::url {

using detail::PatternComponent;
using detail::PatternInit;
using detail::PatternOptions;

// One compiled matcher per URL component, in the order test() checks them.
struct UrlPattern::Impl {
  PatternComponent protocol;
  PatternComponent username;
  PatternComponent password;
  PatternComponent hostname;
  PatternComponent port;
  PatternComponent pathname;
  PatternComponent search;
  PatternComponent hash;
};

namespace detail {

// Compiles the protocol pattern on its own so a caller can learn whether it can match a special
// scheme; a compile error is passed through.
Result<bool> protocol_pattern_matches_special_scheme(std::string_view protocol_pattern) {
  auto component =
      PatternComponent::compile(protocol_pattern, canonicalize_protocol, PatternOptions{});
  if (!component) return Error{component.error()};
  return component->matches_special_scheme();
}

}  // namespace detail

namespace {

// Text taken from a base URL is literal, so pattern syntax in it is escaped.
std::string escape_pattern_string(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Each of + * ? : { } ( ) and backslash gets a backslash in front, so "a+b" becomes "a\+b".
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

bool is_absolute_pathname(std::string_view path) {
  if (path.empty()) return false;
  // Besides "/x", an escaped slash or a group opening with "{/" also counts as absolute.
  if (path[0] == '/') return true;
  if (path.size() < 2) return false;
  return (path[0] == '\\' || path[0] == '{') && path[1] == '/';
}

bool is_ipv6_hostname_pattern(std::string_view hostname) {
  if (hostname.size() < 2) return false;
  // A leading '[' counts whether literal, escaped or opening a group, and selects the IPv6
  // canonicalizer.
  return hostname[0] == '[' || ((hostname[0] == '{' || hostname[0] == '\\') && hostname[1] == '[');
}

// Fills components the constructor string left out from the base URL, as
// processing a pattern init does.
Result<PatternInit> apply_base(PatternInit init, std::optional<std::string_view> base_text) {
  PatternInit result;
  if (base_text) {
    const auto base = parse(*base_text);
    if (!base) return make_error("invalid base URL \"" + std::string(*base_text) + "\"");
    const Url::Record& record = base->record();
    // Components follow URL order, and once the init gives one, the base supplies none after it.
    // An init with only a pathname takes protocol, hostname and port from the base and leaves
    // search and hash unset, so they compile to "*". Username and password never come from the
    // base.
    const bool has_protocol = init.protocol.has_value();
    const bool has_host = has_protocol || init.hostname.has_value();
    const bool has_port = has_host || init.port.has_value();
    const bool has_path = has_port || init.pathname.has_value();
    const bool has_search = has_path || init.search.has_value();
    if (!has_protocol) result.protocol = escape_pattern_string(record.scheme);
    if (!has_host) result.hostname = escape_pattern_string(base->hostname());
    // port() gives "" for a null port, and its digits need no escaping.
    if (!has_port) result.port = base->port();
    if (!has_path) result.pathname = escape_pattern_string(record.path);
    if (!has_search) result.search = escape_pattern_string(record.query.value_or(""));
    if (!has_search && !init.hash)
      result.hash = escape_pattern_string(record.fragment.value_or(""));
    // A relative pathname is joined to the escaped base path up to and including its last slash:
    // base "/a/b" with "c" gives "/a/c". An opaque base path leaves it unchanged.
    if (init.pathname && !record.has_opaque_path && !is_absolute_pathname(*init.pathname)) {
      const std::string base_path = escape_pattern_string(record.path);
      const std::size_t slash = base_path.rfind('/');
      if (slash != std::string::npos)
        init.pathname = base_path.substr(0, slash + 1) + *init.pathname;
    }
  }
  // Init values override base values; an absent init field keeps whatever the base supplied.
  const auto take = [](std::optional<std::string>& into, std::optional<std::string>& from) {
    if (from) into = std::move(from);
  };
  take(result.protocol, init.protocol);
  take(result.username, init.username);
  take(result.password, init.password);
  take(result.hostname, init.hostname);
  take(result.port, init.port);
  take(result.pathname, init.pathname);
  take(result.search, init.search);
  take(result.hash, init.hash);
  return result;
}

Result<UrlPattern::Impl> compile_components(const PatternInit& init) {
  // A component left unset matches anything.
  const auto or_wildcard = [](const std::optional<std::string>& value) {
    return value.value_or("*");
  };
  const std::string protocol = or_wildcard(init.protocol);
  std::string port = or_wildcard(init.port);
  const auto default_port = detail::default_port(protocol);
  // Only a literal special protocol with its literal default port is cleared: "https" with "443"
  // gives "", matching URLs whose default port the parser dropped, while a protocol pattern that
  // is not a literal scheme name keeps the port.
  if (detail::is_special_scheme(protocol) && default_port &&
      port == std::to_string(*default_port)) {
    port.clear();
  }

  auto protocol_component =
      PatternComponent::compile(protocol, detail::canonicalize_protocol, PatternOptions{});
  if (!protocol_component) return Error{protocol_component.error()};
  const bool special = protocol_component->matches_special_scheme();

  const std::string hostname = or_wildcard(init.hostname);
  const PatternOptions hostname_options{".", ""};
  auto hostname_component =
      is_ipv6_hostname_pattern(hostname)
          ? PatternComponent::compile(hostname, detail::canonicalize_ipv6_hostname,
                                      hostname_options)
          : PatternComponent::compile(
                hostname,
                [special](std::string_view value) {
                  return detail::canonicalize_hostname(value, special);
                },
                hostname_options);
  if (!hostname_component) return Error{hostname_component.error()};

  const std::string pathname = or_wildcard(init.pathname);
  // A protocol that can match a special scheme gets a hierarchical pathname with "/" options;
  // otherwise the pathname is canonicalized as opaque.
  auto pathname_component =
      special ? PatternComponent::compile(pathname, detail::canonicalize_pathname,
                                          PatternOptions{"/", "/"})
              : PatternComponent::compile(pathname, detail::canonicalize_opaque_pathname,
                                          PatternOptions{});
  if (!pathname_component) return Error{pathname_component.error()};

  auto username = PatternComponent::compile(or_wildcard(init.username),
                                            detail::canonicalize_username, PatternOptions{});
  if (!username) return Error{username.error()};
  auto password = PatternComponent::compile(or_wildcard(init.password),
                                            detail::canonicalize_password, PatternOptions{});
  if (!password) return Error{password.error()};
  auto port_component =
      PatternComponent::compile(port, detail::canonicalize_port, PatternOptions{});
  if (!port_component) return Error{port_component.error()};
  auto search = PatternComponent::compile(or_wildcard(init.search), detail::canonicalize_search,
                                          PatternOptions{});
  if (!search) return Error{search.error()};
  auto hash = PatternComponent::compile(or_wildcard(init.hash), detail::canonicalize_hash,
                                        PatternOptions{});
  if (!hash) return Error{hash.error()};

  return UrlPattern::Impl{std::move(*protocol_component),
                          std::move(*username),
                          std::move(*password),
                          std::move(*hostname_component),
                          std::move(*port_component),
                          std::move(*pathname_component),
                          std::move(*search),
                          std::move(*hash)};
}

}  // namespace

Result<UrlPattern> UrlPattern::parse(std::string_view constructor_string,
                                     std::optional<std::string_view> base_url) {
  auto init = detail::parse_constructor_string(constructor_string);
  if (!init) return Error{init.error()};
  // Without a base, the constructor string must name a protocol, since nothing else would fill it.
  if (!base_url && !init->protocol) {
    return make_error("a relative pattern needs a base URL");
  }
  auto processed = apply_base(std::move(*init), base_url);
  if (!processed) return Error{processed.error()};
  auto impl = compile_components(*processed);
  if (!impl) return Error{impl.error()};
  return UrlPattern(std::make_unique<Impl>(std::move(*impl)));
}

bool UrlPattern::test(const Url& input) const {
  const Url::Record& record = input.record();
  // Compares raw record fields; an absent host, query or fragment reads as "", and the port uses
  // the port() text, "" when null, matching how compile_components clears default ports.
  return impl_->protocol.matches(record.scheme) && impl_->username.matches(record.username) &&
         impl_->password.matches(record.password) &&
         impl_->hostname.matches(record.host.value_or("")) && impl_->port.matches(input.port()) &&
         impl_->pathname.matches(record.path) && impl_->search.matches(record.query.value_or("")) &&
         impl_->hash.matches(record.fragment.value_or(""));
}

// A base or input that fails to parse yields false rather than an error.
bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const {
  std::optional<Url> base;
  if (base_url) {
    base = url::parse(*base_url);
    if (!base) return false;
  }
  const auto url = url::parse(input, base ? &*base : nullptr);
  return url && test(*url);
}

// The special members are defined here, where Impl is complete, because unique_ptr<Impl> must be
// able to delete it.
UrlPattern::UrlPattern(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::~UrlPattern() = default;

}  // namespace velunor::url
