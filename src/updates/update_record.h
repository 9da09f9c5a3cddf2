#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velunor::updates {

// A newer release, as the update manifest describes it for this platform.
struct UpdateRecord {
  std::string version;
  // The manifest entry's platform key; for an entry at the manifest's top
  // level, this build's most specific key. The signature must name it.
  std::string platform_key;
  std::string url;        // where the installer is
  std::string signature;  // base64 text of its minisign signature file
  std::string notes;
  std::string pub_date;
  std::string current_version;  // the running version it replaces
};

using Bytes = std::vector<std::uint8_t>;

}  // namespace velunor::updates
