#pragma once

// A release's signature binds what it is: its trusted comment names the
// package, the version and the platform key, as in
// "velunor-portal 0.3.2 linux-x86_64-deb". A validly signed old build served
// as a newer version, or a signed file of something else, does not pass.
// Release signing: minisign -S -s <key> -m <file> -t "<package> <version> <platform key>".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace velunor::updates {

struct ReleaseIdentity {
  std::string package;
  std::string version;
  std::string platform_key;
};

// The trusted comment a release's signature must carry.
std::string release_comment(const ReleaseIdentity& release);

// Checks `data` against the base64 signature file and the base64 public-key
// file, and that the signed comment names exactly `expected`.
Status verify_release(std::span<const std::uint8_t> data, std::string_view base64_signature_file,
                      std::string_view base64_public_key, const ReleaseIdentity& expected);

}  // namespace velunor::updates
