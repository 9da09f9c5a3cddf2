#pragma once

// Canonicalization of the fixed text in each URL Pattern component, so a
// pattern compares with the values the URL parser produces.

#include <string>
#include <string_view>

#include "common/result.h"

namespace velunor::url::detail {

Result<std::string> canonicalize_protocol(std::string_view value);
Result<std::string> canonicalize_username(std::string_view value);
Result<std::string> canonicalize_password(std::string_view value);
// special: the pattern's protocol is a special scheme, so the host is a
// domain or IP address; otherwise it is an opaque host.
Result<std::string> canonicalize_hostname(std::string_view value, bool special);
Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
Result<std::string> canonicalize_port(std::string_view value);
Result<std::string> canonicalize_pathname(std::string_view value);
Result<std::string> canonicalize_opaque_pathname(std::string_view value);
Result<std::string> canonicalize_search(std::string_view value);
Result<std::string> canonicalize_hash(std::string_view value);

}  // namespace velunor::url::detail
