/*
 * Canonicalizes the fixed text of each URL Pattern component with the same code the URL parser
 * uses. Protocol and pathname are wrapped in a throwaway URL and read back from the parsed record,
 * and hostname goes to parse_host. User-info, search, hash and opaque paths are percent-encoded
 * with the matching encode set. Each function returns an error Result when the parser refuses the
 * text, and most of them pass an empty value straight through as an empty string.
 */
#include "url/pattern_canonicalize.h"

#include "url/host.h"
#include "url/percent_encoding.h"
#include "url/text.h"
#include "url/url.h"

namespace velunor::url::detail {
namespace {

// Drops tab, LF and CR, then hands the rest to to_valid_utf8.
std::string without_tabs_and_newlines(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return to_valid_utf8(out);
}

Result<std::string> encoded(std::string_view value, EncodeSet set) {
  std::string out;
  append_encoded(out, to_valid_utf8(value), set);
  return out;
}

}  // namespace

Result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  // The scheme is read back from a parsed URL, so "HTTPS" gives the parser's lowercased "https".
  // Text the parser cannot take as a scheme gives an error.
  const auto url = parse(std::string(value) + "://dummy.invalid/");
  if (!url) return make_error("invalid protocol \"" + std::string(value) + "\"");
  return url->scheme();
}

Result<std::string> canonicalize_username(std::string_view value) {
  return encoded(value, EncodeSet::kUserinfo);
}

Result<std::string> canonicalize_password(std::string_view value) {
  return encoded(value, EncodeSet::kUserinfo);
}

Result<std::string> canonicalize_hostname(std::string_view value, bool special) {
  if (value.empty()) return std::string();
  std::string host = without_tabs_and_newlines(value);
  // What would end a host in a URL cannot stand inside a hostname pattern
  // (a group such as "{.com/}"): the pattern is refused, not cut short.
  if (host.find_first_of(special ? "/?#\\" : "/?#") != std::string::npos) {
    return make_error("invalid hostname \"" + std::string(value) + "\"");
  }
  // Only the last bracket seen is tracked. A ':' is allowed inside "[...]" for IPv6 and refused
  // elsewhere, where it would start a port.
  bool inside_brackets = false;
  for (char c : host) {
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
    if (c == ':' && !inside_brackets) {
      return make_error("invalid hostname \"" + std::string(value) + "\"");
    }
  }
  // Stripping tabs and newlines can leave nothing, as with "\t"; that counts as empty rather than
  // as an error.
  if (host.empty()) return std::string();
  // A non-special protocol makes this an opaque host.
  auto parsed = parse_host(host, !special);
  if (!parsed) return make_error("invalid hostname \"" + std::string(value) + "\"");
  return std::move(*parsed);
}

Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  for (char c : value) {
    // Only checks the alphabet and lowercases: "[::AB]" becomes "[::ab]", and the IPv6 structure
    // itself is not checked.
    if (!is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':') {
      return make_error("invalid IPv6 hostname \"" + std::string(value) + "\"");
    }
    out.push_back(to_ascii_lower(c));
  }
  return out;
}

Result<std::string> canonicalize_port(std::string_view value) {
  if (value.empty()) return std::string();
  const std::string port = without_tabs_and_newlines(value);
  unsigned long number = 0;
  std::size_t digits = 0;
  // Reads leading digits only and stops at the first non-digit, so "8080x" gives "8080". The
  // number is printed again, so "0080" gives "80".
  while (digits < port.size() && is_ascii_digit(port[digits])) {
    number = number * 10 + static_cast<unsigned long>(port[digits] - '0');
    // Checked after each digit, so "65536" fails at its fifth digit and a long input cannot
    // overflow number.
    if (number > 65535) return make_error("invalid port \"" + std::string(value) + "\"");
    ++digits;
  }
  if (digits == 0) return make_error("invalid port \"" + std::string(value) + "\"");
  return std::to_string(number);
}

Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const bool leading_slash = value.front() == '/';
  // A relative piece is parsed behind "/-" so that dot segments in it are
  // handled as in a full path, then the two characters are taken off again.
  const std::string prefix = leading_slash ? "" : "/-";
  // "?" and "#" are path text here, not delimiters.
  std::string text;
  for (char c : without_tabs_and_newlines(value)) {
    if (c == '?') {
      text += "%3F";
    } else if (c == '#') {
      text += "%23";
    } else {
      text.push_back(c);
    }
  }
  // The non-special scheme "sc" selects the non-special path encoding. Example: "a?b" becomes text
  // "a%3Fb", then the URL path "/-a%3Fb", and after two characters are erased, "a%3Fb".
  const auto url = parse("sc://dummy.invalid" + prefix + text);
  if (!url) return make_error("invalid pathname \"" + std::string(value) + "\"");
  std::string path = url->pathname();
  // min guards against a path shorter than the two-character prefix.
  if (!leading_slash) path.erase(0, std::min<std::size_t>(2, path.size()));
  return path;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  // Unlike search and hash, tabs and newlines are not removed here.
  return encoded(value, EncodeSet::kC0Control);
}

Result<std::string> canonicalize_search(std::string_view value) {
  return encoded(without_tabs_and_newlines(value), EncodeSet::kQuery);
}

Result<std::string> canonicalize_hash(std::string_view value) {
  return encoded(without_tabs_and_newlines(value), EncodeSet::kFragment);
}

}  // namespace velunor::url::detail
