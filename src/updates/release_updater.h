#pragma once

// The real updater: the manifest and the package over HTTPS, minisign
// verification against the configured key, and the hand-over to the
// system's package installer.

#include <atomic>
#include <functional>

#include "updates/update_settings.h"
#include "updates/updater.h"

namespace velunor::updates {

class ReleaseUpdater final : public Updater {
 public:
  // `before_exit` is the host's clean-up (window state) before the
  // installer starts.
  ReleaseUpdater(UpdateSettings settings, std::function<void()> before_exit);

  Result<std::optional<UpdateRecord>> check() override;
  Result<Bytes> download(const UpdateRecord& record) override;
  Status install(const UpdateRecord& record, const Bytes& bytes) override;

  // Gives up a transfer under way at once, from any thread; for the end of
  // the process.
  void stop() { stopped_ = true; }

 private:
  Status verify(const UpdateRecord& record, const Bytes& bytes) const;

  UpdateSettings settings_;
  std::function<void()> before_exit_;
  std::atomic<bool> stopped_{false};
};

}  // namespace velunor::updates
