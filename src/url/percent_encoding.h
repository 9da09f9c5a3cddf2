#pragma once

// The URL Standard's percent-encode sets, percent-encoding and decoding.
// Input is UTF-8, so encoding a code point byte by byte is the same as
// UTF-8 percent-encoding it: every set contains all non-ASCII code points.

#include <array>
#include <cstdint>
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

namespace encode_set_table {

// One bit per set for each ASCII byte; non-ASCII bytes are in every set.
using SetTable = std::array<std::uint8_t, 128>;

constexpr std::uint8_t bit(EncodeSet set) {
  return static_cast<std::uint8_t>(1U << static_cast<unsigned>(set));
}

constexpr void add(SetTable& table, std::string_view chars, std::uint8_t bits) {
  for (char c : chars) table[static_cast<unsigned char>(c)] |= bits;
}

constexpr SetTable make_table() {
  SetTable table{};
  const std::uint8_t all = 0x7F;
  for (int c = 0; c < 0x20; ++c) table[c] = all;
  table[0x7F] = all;
  const std::uint8_t fragment = bit(EncodeSet::kFragment);
  const std::uint8_t query = bit(EncodeSet::kQuery) | bit(EncodeSet::kSpecialQuery) |
                             bit(EncodeSet::kPath) | bit(EncodeSet::kUserinfo) |
                             bit(EncodeSet::kComponent);
  const std::uint8_t path =
      bit(EncodeSet::kPath) | bit(EncodeSet::kUserinfo) | bit(EncodeSet::kComponent);
  const std::uint8_t userinfo = bit(EncodeSet::kUserinfo) | bit(EncodeSet::kComponent);
  add(table, " \"<>`", fragment);
  add(table, " \"#<>", query);
  add(table, "'", bit(EncodeSet::kSpecialQuery));
  add(table, "?^`{}", path);
  add(table, "/:;=@[\\]|", userinfo);
  add(table, "$%&+,", bit(EncodeSet::kComponent));
  return table;
}

inline constexpr SetTable kTable = make_table();

}  // namespace encode_set_table

constexpr bool in_encode_set(unsigned char byte, EncodeSet set) {
  if (byte >= 0x80) return true;
  return (encode_set_table::kTable[byte] & encode_set_table::bit(set)) != 0;
}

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
