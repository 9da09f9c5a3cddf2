#include "updates/minisign.h"

#include <sodium.h>

#include <optional>
#include <string>
#include <vector>

namespace velunor::updates {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool sodium_ready() {
  return sodium_init() >= 0;  // safe to call again and from any thread
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

std::string_view trim_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(trim_line_end(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> decode_file(std::string_view base64_file) {
  const auto bytes = decode_base64(trim_line_end(base64_file));
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

Result<MinisignPublicKey> read_public_key(std::string_view base64_key_file) {
  if (!sodium_ready()) return make_error("the signature library could not start");
  const auto file = decode_file(base64_key_file);
  if (!file) return make_error("the public key is not base64");
  const auto lines = lines_of(*file);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return make_error("the public key is not a minisign public-key file");
  }
  const auto key = decode_base64(lines[1]);
  if (!key || key->size() != 2 + 8 + 32 || (*key)[0] != 'E' || (*key)[1] != 'd') {
    return make_error("the public key is not an Ed25519 minisign key");
  }
  MinisignPublicKey result;
  std::copy(key->begin() + 2, key->begin() + 10, result.key_id.begin());
  std::copy(key->begin() + 10, key->end(), result.key.begin());
  return result;
}

Result<std::string> verify_signature(std::span<const std::uint8_t> data,
                                     std::string_view base64_signature_file,
                                     const MinisignPublicKey& key) {
  if (!sodium_ready()) return make_error("the signature library could not start");
  const auto file = decode_file(base64_signature_file);
  if (!file) return make_error("the signature is not base64");
  const auto lines = lines_of(*file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return make_error("the signature is not a minisign signature file");
  }
  const auto signature = decode_base64(lines[1]);
  if (!signature || signature->size() != 2 + 8 + crypto_sign_BYTES) {
    return make_error("the signature line is malformed");
  }
  const std::string_view algorithm(reinterpret_cast<const char*>(signature->data()), 2);
  if (algorithm != "ED" && algorithm != "Ed") {
    return make_error("the signature uses an unknown algorithm");
  }
  if (!std::equal(key.key_id.begin(), key.key_id.end(), signature->begin() + 2)) {
    return make_error("the signature was made with another key");
  }
  const std::uint8_t* signature_bytes = signature->data() + 10;
  int data_check = -1;
  if (algorithm == "ED") {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    data_check =
        crypto_sign_verify_detached(signature_bytes, hash.data(), hash.size(), key.key.data());
  } else {
    data_check =
        crypto_sign_verify_detached(signature_bytes, data.data(), data.size(), key.key.data());
  }
  if (data_check != 0) return make_error("the signature does not match the file");

  const auto global_signature = decode_base64(lines[3]);
  if (!global_signature || global_signature->size() != crypto_sign_BYTES) {
    return make_error("the trusted comment's signature is malformed");
  }
  const std::string_view trusted_comment = lines[2].substr(kTrustedPrefix.size());
  std::vector<std::uint8_t> signed_comment(signature_bytes, signature_bytes + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), trusted_comment.begin(), trusted_comment.end());
  if (crypto_sign_verify_detached(global_signature->data(), signed_comment.data(),
                                  signed_comment.size(), key.key.data()) != 0) {
    return make_error("the trusted comment's signature does not hold");
  }
  return std::string(trusted_comment);
}

}  // namespace velunor::updates
