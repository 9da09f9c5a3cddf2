#pragma once

// Small UTF-8 helpers for outside text (environment, arguments).

#include <string_view>

namespace velunor::unicode {

bool is_valid_utf8(std::string_view text);
// Removes leading and trailing Unicode White_Space code points. The text must
// be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

}  // namespace velunor::unicode
