#pragma once

// The URL Standard's percent-encode sets, percent-encoding and decoding.
// Input is UTF-8, so encoding a code point byte by byte is the same as
// UTF-8 percent-encoding it: every set contains all non-ASCII code points.

#include <string>
#include <string_view>

namespace velunor::url::detail {

enum class EncodeSet : unsigned char {
  kC0Control,
  kFragment,
  kQuery,
  kSpecialQuery,
  kPath,
  kUserinfo,
  kComponent,
};

bool in_encode_set(unsigned char byte, EncodeSet set);

inline void append_percent_encoded_byte(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0xF]);
}

inline void append_encoded(std::string& out, unsigned char byte, EncodeSet set) {
  if (in_encode_set(byte, set)) {
    append_percent_encoded_byte(out, byte);
  } else {
    out.push_back(static_cast<char>(byte));
  }
}

void append_encoded(std::string& out, std::string_view text, EncodeSet set);

// Percent-decodes bytes; "%" not followed by two hex digits stays as is.
std::string percent_decode(std::string_view text);

}  // namespace velunor::url::detail
