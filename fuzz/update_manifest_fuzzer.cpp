// Feeds arbitrary bytes to the update manifest's reader: the first line is
// the running version, the rest the manifest. A record it gives must offer a
// version newer than the running one.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/config.h"
#include "updates/manifest.h"
#include "updates/version.h"

namespace updates = velunor::updates;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split = bytes.find('\n');
  if (split == std::string_view::npos) return 0;
  const std::string_view running = bytes.substr(0, split);
  const auto read = updates::read_manifest(bytes.substr(split + 1),
                                           velunor::config::kUpdatePlatformKeys, running);
  if (!read || !*read) return 0;
  const auto& record = **read;
  const auto offered = updates::parse_version(record.version);
  const auto current = updates::parse_version(running);
  if (!offered || !current || updates::compare_versions(*offered, *current) <= 0 ||
      record.current_version != running) {
    __builtin_trap();
  }
  return 0;
}
