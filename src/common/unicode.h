#pragma once

// Small UTF-8 helpers for outside text (environment, arguments).

#include <cstddef>
#include <string>
#include <string_view>

namespace velunor::unicode {

bool is_valid_utf8(std::string_view text);
// Removes leading and trailing Unicode White_Space code points. The text must
// be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// The text without control characters (C0, DEL, C1) and without the
// bidirectional formatting characters (U+061C, U+200E, U+200F,
// U+202A–U+202E, U+2066–U+2069), which make text shown to the user read
// otherwise than it is (U+202E before "txt.exe" shows "exe.txt"); bytes that
// are not UTF-8 go too.
std::string without_controls(std::string_view text);

// The longest start of the text of at most `max_bytes` that ends between two
// code points.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace velunor::unicode
