// Feeds arbitrary bytes to the reader of what a later start hands to the
// running instance: as a header, and as a body. Whatever the body reader
// takes must be written and read back the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/qt/hand_over_message.h"

namespace qt = velunor::host::qt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() >= qt::kHandOverHeaderSize) {
    const auto length = qt::hand_over_body_length(bytes.substr(0, qt::kHandOverHeaderSize));
    if (length && (*length == 0 || *length > qt::kMaxHandOverBody)) __builtin_trap();
  }
  const auto decoded = qt::decode_hand_over(bytes);
  if (!decoded) return 0;
  const std::string encoded = qt::encode_hand_over(*decoded);
  const std::string_view body = std::string_view(encoded).substr(qt::kHandOverHeaderSize);
  const auto length = qt::hand_over_body_length(encoded.substr(0, qt::kHandOverHeaderSize));
  if (!length || *length != body.size()) __builtin_trap();
  const auto again = qt::decode_hand_over(body);
  if (!again || *again != *decoded) __builtin_trap();
  return 0;
}
