/*
 * Names the special schemes and their default ports by exact, case-sensitive comparison. "file" is
 * special but has no default port, so it yields nullopt.
 */
#pragma once

// Special schemes and their default ports.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velunor::url::detail {

inline bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

inline std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

}  // namespace velunor::url::detail
