#include "url/percent_encoding.h"

#include <array>
#include <cstdint>

#include "url/text.h"

namespace velunor::url::detail {
namespace {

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

constexpr SetTable kTable = make_table();

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  if (byte >= 0x80) return true;
  return (kTable[byte] & bit(set)) != 0;
}

void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
  for (char c : text) append_encoded(out, static_cast<unsigned char>(c), set);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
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
