#pragma once

// Minisign signatures, checked with libsodium: Ed25519 over the file itself
// (legacy "Ed") or over its BLAKE2b-512 hash ("ED"), plus the global
// signature over the signature and its trusted comment.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace velunor::updates {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads the base64 text of a public-key file (a comment line, then the key).
Result<MinisignPublicKey> read_public_key(std::string_view base64_key_file);

// Checks `data` against the base64 text of a signature file and answers its
// trusted comment, which only the key's holder can have written. The error
// text says what did not hold.
Result<std::string> verify_signature(std::span<const std::uint8_t> data,
                                     std::string_view base64_signature_file,
                                     const MinisignPublicKey& key);

}  // namespace velunor::updates
