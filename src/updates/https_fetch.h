#pragma once

// One HTTPS GET, run by the download helper program velunor-fetch, which
// holds the network and TLS libraries: https only, redirects included;
// certificate and host verified; a connect time-out, a stall limit and an
// overall time-out; a success status required; at most `cap` bytes.

#include <atomic>
#include <cstddef>
#include <string>

#include "common/result.h"
#include "updates/update_record.h"
#include "updates/update_settings.h"

namespace velunor::updates {

struct FetchRequest {
  std::string url;
  std::string accept;  // the Accept header
  std::size_t cap = 0;
  const TransferLimits* limits = nullptr;
  // Set from another thread to give the transfer up at once.
  const std::atomic<bool>* stop = nullptr;
};

Result<Bytes> fetch_https(const FetchRequest& request);

}  // namespace velunor::updates
