#include "updates/release_updater.h"

#include <string_view>
#include <vector>

#include "updates/https_fetch.h"
#include "updates/installer_start.h"
#include "updates/manifest.h"
#include "updates/minisign.h"
#include "updates/release_signature.h"

namespace velunor::updates {

ReleaseUpdater::ReleaseUpdater(UpdateSettings settings, std::function<void()> before_exit)
    : settings_(std::move(settings)), before_exit_(std::move(before_exit)) {}

Result<std::optional<UpdateRecord>> ReleaseUpdater::check() {
  if (!settings_.endpoint.starts_with("https://")) {
    return make_error("the update endpoint " + settings_.endpoint + " is not https");
  }
  if (auto key = read_public_key(settings_.public_key); !key) return make_error(key.error());
  auto manifest = fetch_https({settings_.endpoint, "application/json", settings_.manifest_cap,
                               &settings_.limits, &stopped_});
  if (!manifest) return make_error(manifest.error());
  const std::vector<std::string_view> keys(settings_.platform_keys.begin(),
                                           settings_.platform_keys.end());
  return read_manifest(
      std::string_view(reinterpret_cast<const char*>(manifest->data()), manifest->size()), keys,
      settings_.running_version);
}

Result<Bytes> ReleaseUpdater::download(const UpdateRecord& record) {
  auto bytes = fetch_https({record.url, "application/octet-stream", settings_.installer_cap,
                            &settings_.limits, &stopped_});
  if (!bytes) return bytes;
  if (auto verified = verify(record, *bytes); !verified) return make_error(verified.error());
  return bytes;
}

Status ReleaseUpdater::install(const UpdateRecord& record, const Bytes& bytes) {
  if (auto verified = verify(record, bytes); !verified) return verified;
  auto file = write_private_installer(bytes);
  if (!file) return make_error(file.error());
  if (before_exit_) before_exit_();
  if (auto started = start_detached_installer(settings_.installer, *file); !started) {
    std::error_code ignored;
    std::filesystem::remove(*file, ignored);
    std::filesystem::remove(file->parent_path(), ignored);
    return started;
  }
  return {};
}

Status ReleaseUpdater::verify(const UpdateRecord& record, const Bytes& bytes) const {
  return verify_release(bytes, record.signature, settings_.public_key,
                        {settings_.package_name, record.version, record.platform_key});
}

}  // namespace velunor::updates
