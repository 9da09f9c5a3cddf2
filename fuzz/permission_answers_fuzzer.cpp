// Feeds arbitrary bytes to the reader of permissions.json. Whatever it takes
// must be written and read back the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/permission_answers.h"

namespace host = velunor::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto answers =
      host::parse_permission_answers(std::string_view(reinterpret_cast<const char*>(data), size));
  if (answers.empty()) return 0;
  if (host::parse_permission_answers(host::format_permission_answers(answers)) != answers) {
    __builtin_trap();
  }
  return 0;
}
