#include "updates/release_signature.h"

#include "updates/minisign.h"

namespace velunor::updates {

std::string release_comment(const ReleaseIdentity& release) {
  return release.package + " " + release.version + " " + release.platform_key;
}

Status verify_release(std::span<const std::uint8_t> data, std::string_view base64_signature_file,
                      std::string_view base64_public_key, const ReleaseIdentity& expected) {
  auto key = read_public_key(base64_public_key);
  if (!key) return make_error(key.error());
  auto comment = verify_signature(data, base64_signature_file, *key);
  if (!comment) return make_error(comment.error());
  const std::string wanted = release_comment(expected);
  if (*comment != wanted) {
    return make_error("the signature is for \"" + *comment + "\", not for \"" + wanted + "\"");
  }
  return {};
}

}  // namespace velunor::updates
