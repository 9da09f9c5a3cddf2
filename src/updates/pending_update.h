#pragma once

// The downloaded, verified update waiting for the user, held in memory. Only
// the update task fills it and only the install command empties it; a
// waiting update is never replaced.

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "updates/update_record.h"

namespace velunor::updates {

struct DownloadedUpdate {
  UpdateRecord record;
  Bytes installer;
};

class PendingUpdate {
 public:
  bool waiting() const {
    std::lock_guard lock(mutex_);
    return update_.has_value();
  }
  // Keeps `update` unless one is already waiting.
  void store(DownloadedUpdate update) {
    std::lock_guard lock(mutex_);
    if (!update_) update_ = std::move(update);
  }
  // Takes the waiting update out; the state is empty afterwards.
  std::optional<DownloadedUpdate> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(update_, std::nullopt);
  }
  std::optional<std::string> version() const {
    std::lock_guard lock(mutex_);
    if (!update_) return std::nullopt;
    return update_->record.version;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<DownloadedUpdate> update_;
};

}  // namespace velunor::updates
