#include "updates/release_updater.h"

#include <string_view>
#include <vector>

#include "updates/https_fetch.h"
#include "updates/installer_start.h"
#include "updates/manifest.h"
#include "updates/minisign.h"
#include "updates/package_cache.h"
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
  auto found = read_manifest(
      std::string_view(reinterpret_cast<const char*>(manifest->data()), manifest->size()), keys,
      settings_.running_version);
  // Nothing newer (this version is the one that was kept): nothing to keep.
  if (found && !*found && !settings_.cache_folder.empty()) {
    PackageCache(settings_.cache_folder).discard();
  }
  return found;
}

Result<Bytes> ReleaseUpdater::download(const UpdateRecord& record) {
  if (settings_.cache_folder.empty()) return make_error("no folder to keep the update in is set");
  const PackageCache cache(settings_.cache_folder);
  // The package kept after an update that was not installed, as long as the
  // manifest still names that very file.
  if (auto kept = cache.read(settings_.installer_cap); kept && verify(record, *kept)) return kept;
  auto bytes = fetch_https({record.url, "application/octet-stream", settings_.installer_cap,
                            &settings_.limits, &stopped_});
  if (!bytes) return bytes;
  if (auto verified = verify(record, *bytes); !verified) return make_error(verified.error());
  if (auto kept = cache.keep(*bytes); !kept) return make_error(kept.error());
  return bytes;
}

Status ReleaseUpdater::install(const UpdateRecord& record, const Bytes& bytes) {
  if (auto verified = verify(record, bytes); !verified) return verified;
  if (settings_.cache_folder.empty()) return make_error("no folder to keep the update in is set");
  // Written afresh from the verified bytes; the installer helper checks what
  // it then reads for itself.
  const PackageCache cache(settings_.cache_folder);
  if (auto kept = cache.keep(bytes); !kept) return kept;
  if (before_exit_) before_exit_();
  return start_detached_installer(settings_.installer, record, cache.file());
}

Status ReleaseUpdater::verify(const UpdateRecord& record, const Bytes& bytes) const {
  return verify_release(bytes, record.signature, settings_.public_key,
                        {settings_.package_name, record.version, record.platform_key});
}

}  // namespace velunor::updates
