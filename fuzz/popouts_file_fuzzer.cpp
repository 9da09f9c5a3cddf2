// Feeds arbitrary bytes to the reader of popouts.json. Whatever it takes
// must be written the same byte for byte after a second reading.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "popouts/popouts_file.h"

namespace popouts = velunor::popouts;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto records =
      popouts::parse_popouts(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!records) return 0;
  const std::string written = popouts::format_popouts(*records);
  const auto again = popouts::parse_popouts(written);
  if (!again || *again != *records || popouts::format_popouts(*again) != written) {
    __builtin_trap();
  }
  return 0;
}
