#pragma once

// The path segments the URL parser resolves instead of keeping: "." and
// "..", in any spelling with "%2e".

#include <string_view>

#include "url/text.h"

namespace velunor::url::detail {

inline bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ascii_ci(s, "%2e");
}

inline bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ascii_ci(s, ".%2e") || equals_ascii_ci(s, "%2e.") ||
         equals_ascii_ci(s, "%2e%2e");
}

}  // namespace velunor::url::detail
