/*
 * Byte-wise percent-encoding of whole strings and the matching percent-decoding.
 */
#include "url/percent_encoding.h"

#include "url/text.h"

namespace velunor::url::detail {

void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
  for (char c : text) append_encoded(out, static_cast<unsigned char>(c), set);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs both hex digits inside the text: "%41" becomes "A", while a trailing "%4" stays as is.
    // Decoded bytes need not form valid UTF-8.
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) &&
        is_ascii_hex_digit(text[i + 2])) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace velunor::url::detail
