#pragma once

// The application updater service: the three operations the update task and
// the install command ask of it. The real one fetches over HTTPS; tests give
// a fake.

#include <optional>

#include "common/result.h"
#include "updates/update_record.h"

namespace velunor::updates {

class Updater {
 public:
  virtual ~Updater() = default;
  // A newer release, nothing when there is none, or a readable error.
  virtual Result<std::optional<UpdateRecord>> check() = 0;
  // The installer's bytes, verified against the record's signature.
  virtual Result<Bytes> download(const UpdateRecord& record) = 0;
  // Verifies again, does the clean-up before exit and starts the installer;
  // the caller ends the process when this succeeds.
  virtual Status install(const UpdateRecord& record, const Bytes& bytes) = 0;
};

}  // namespace velunor::updates
