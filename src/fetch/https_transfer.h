#pragma once

// One HTTPS GET with libcurl: https only, redirects included; certificate
// and host verified; a connect time-out, a stall limit and an overall
// time-out; a success status required; at most `cap` bytes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace velunor::fetch {

struct Transfer {
  std::string url;
  std::string accept;  // the Accept header
  std::string user_agent;
  std::size_t cap = 0;
  std::string ca_file;  // empty: the system's trusted certificates
  std::chrono::milliseconds connect_timeout{20'000};
  // A transfer slower than stall_bytes_per_second for stall_time is given up.
  long stall_bytes_per_second = 1024;
  std::chrono::seconds stall_time{30};
  std::chrono::seconds total_timeout{900};
};

Result<std::vector<std::uint8_t>> run_transfer(const Transfer& transfer);

}  // namespace velunor::fetch
