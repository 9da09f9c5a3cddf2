// Feeds arbitrary bytes to the minisign readers, as they are and in the
// base64 form the update manifest carries: a public-key file, and a
// signature file (before the first NUL byte) of the data after it, checked
// with the test key.

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "updates/minisign.h"

namespace updates = velunor::updates;

namespace {

// tests/updates/keys/test.pub, in the manifest's base64 form.
constexpr std::string_view kTestPublicKeyFile =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQkQ5OUQzNjE0NkUyQjUyQwpSV1Fz"
    "dGVKR1lkT1p2WVN2TlluKzdnczEwQXo4MnlvampQN0lHV1RRcnZod25vakhNL3B0TEY5Qgo=";

std::string base64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

const updates::MinisignPublicKey& test_key() {
  static const updates::MinisignPublicKey key = [] {
    auto read = updates::read_public_key(kTestPublicKeyFile);
    if (!read) std::abort();
    return *read;
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string encoded = base64(bytes);
  (void)updates::read_public_key(bytes).ok();
  (void)updates::read_public_key(encoded).ok();

  const std::size_t split = bytes.find('\0');
  const std::string_view signature = bytes.substr(0, split);
  const std::string_view signed_text =
      split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1);
  const std::span<const std::uint8_t> signed_data(
      reinterpret_cast<const std::uint8_t*>(signed_text.data()), signed_text.size());
  (void)updates::verify_signature(signed_data, signature, test_key()).ok();
  (void)updates::verify_signature(signed_data, base64(signature), test_key()).ok();
  return 0;
}
