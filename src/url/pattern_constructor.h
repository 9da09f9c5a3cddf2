#pragma once

// URL Pattern constructor-string parser: splits "https://*.example/:id"
// into the pattern of each URL component.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace velunor::url::detail {

struct PatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
};

Result<PatternInit> parse_constructor_string(std::string_view input);

// True when the protocol pattern matches one of the special schemes.
Result<bool> protocol_pattern_matches_special_scheme(std::string_view protocol_pattern);

}  // namespace velunor::url::detail
