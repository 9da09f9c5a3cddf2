/*
 * UTF-8 validation, repair and conversion between bytes and code points. shape_of gives, for each
 * lead byte, the sequence length and the allowed range of the second byte, and both validation and
 * repair work from it. Repair replaces each ill-formed maximal subpart with one U+FFFD, and
 * decoding assumes input already made well-formed that way.
 */
#include "url/text.h"

#include <cstdint>
#include <cstring>

namespace velunor::url::detail {
namespace {

// The second-byte range excludes overlong forms, surrogates and values past U+10FFFF: E0 needs
// A0..BF, ED needs 80..9F, F0 needs 90..BF, and F4 needs 80..8F.
struct SequenceShape {
  std::size_t length = 0;  // 0 for a byte that cannot start a sequence
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
};

SequenceShape shape_of(unsigned char lead) {
  if (lead < 0x80) return {1};
  if (lead >= 0xC2 && lead <= 0xDF) return {2};
  if (lead >= 0xE0 && lead <= 0xEF) {
    return {3, static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),
            static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF)};
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return {4, static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),
            static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF)};
  }
  return {};
}

// Number of bytes from text[pos] that fit the sequence its lead byte starts.
std::size_t fitting_bytes(std::string_view text, std::size_t pos, const SequenceShape& shape) {
  // Also stops at the end of text, so a truncated sequence counts fewer bytes than its length.
  std::size_t count = 1;
  while (count < shape.length && pos + count < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos + count]);
    const unsigned char low = count == 1 ? shape.second_low : 0x80;
    const unsigned char high = count == 1 ? shape.second_high : 0xBF;
    if (byte < low || byte > high) break;
    ++count;
  }
  return count;
}

// Length of the well-formed sequence starting at text[pos], or 0.
std::size_t valid_sequence_length(std::string_view text, std::size_t pos) {
  const SequenceShape shape = shape_of(static_cast<unsigned char>(text[pos]));
  if (shape.length == 0) return 0;
  return fitting_bytes(text, pos, shape) == shape.length ? shape.length : 0;
}

// An ill-formed sequence is replaced as one unit: its lead byte plus the
// continuation bytes that still fit it (the "maximal subpart").
std::size_t invalid_sequence_length(std::string_view text, std::size_t pos) {
  const SequenceShape shape = shape_of(static_cast<unsigned char>(text[pos]));
  // "\xE2\x82A" gives 2, so one replacement then 'A'. With "\xED\xA0\x80", A0 fails ED's range, so
  // each of the three bytes is replaced on its own.
  return shape.length == 0 ? 1 : fitting_bytes(text, pos, shape);
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // Skips ASCII eight bytes at a time; addresses are nearly always ASCII.
    if (pos + 8 <= text.size()) {
      // memcpy reads eight bytes without any alignment requirement; no high bit set in the word
      // means all eight are ASCII.
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + pos, sizeof word);
      if ((word & 0x8080808080808080U) == 0) {
        pos += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t length = valid_sequence_length(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = valid_sequence_length(text, pos);
    if (length > 0) {
      out.append(text.substr(pos, length));
      pos += length;
    } else {
      out.append("\xEF\xBF\xBD");
      pos += invalid_sequence_length(text, pos);
    }
  }
  return out;
}

// Takes the length from the lead byte alone and does not check continuation bytes. The mask keeps
// 5, 4 or 3 payload bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  char32_t value = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length && pos + i < text.size(); ++i) {
    value = (value << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  }
  pos += length;
  return value;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace velunor::url::detail
