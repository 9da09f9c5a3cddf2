#pragma once

// Domain to ASCII: UTS #46 processing through ICU with the flags the URL
// Standard names, followed by its forbidden-domain-code-point check.

#include <optional>
#include <string>
#include <string_view>

namespace velunor::url::detail {

// domain must be valid UTF-8. Returns nullopt on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict);

// True when domain is non-empty, holds only ASCII letters, digits, '-', '.'
// and '_', and has no label starting with "xn--": domain to ASCII then only
// lowercases it, and none of these is a forbidden domain code point.
bool is_plain_ascii_domain(std::string_view domain);

bool is_forbidden_host_code_point(unsigned char c);
bool is_forbidden_domain_code_point(unsigned char c);

}  // namespace velunor::url::detail
