// velunor-fetch: the updater's download helper. It fetches one HTTPS address
// and writes the body to standard output, or one line saying why not to
// standard error. The network and TLS libraries load in this short-lived
// process, not in the application's, whose start-up they slowed.

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "fetch/arguments.h"
#include "fetch/https_transfer.h"

namespace {

using velunor::fetch::Transfer;

template <typename Number>
bool parse_number(std::string_view text, Number& into) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, into);
  return error == std::errc() && stop == end && into >= 0;
}

template <typename Duration>
bool parse_duration(std::string_view text, Duration& into) {
  typename Duration::rep count = 0;
  if (!parse_number(text, count)) return false;
  into = Duration(count);
  return true;
}

bool parse_argument(std::string_view word, Transfer& transfer) {
  namespace names = velunor::fetch;
  auto value_of = [word](std::string_view name, std::string_view& value) {
    if (!word.starts_with(name)) return false;
    value = word.substr(name.size());
    return true;
  };
  std::string_view value;
  if (value_of(names::kUrl, value)) {
    transfer.url = value;
  } else if (value_of(names::kAccept, value)) {
    transfer.accept = value;
  } else if (value_of(names::kUserAgent, value)) {
    transfer.user_agent = value;
  } else if (value_of(names::kCaFile, value)) {
    transfer.ca_file = value;
  } else if (value_of(names::kCap, value)) {
    return parse_number(value, transfer.cap);
  } else if (value_of(names::kConnectTimeoutMs, value)) {
    return parse_duration(value, transfer.connect_timeout);
  } else if (value_of(names::kStallBytesPerSecond, value)) {
    return parse_number(value, transfer.stall_bytes_per_second);
  } else if (value_of(names::kStallSeconds, value)) {
    return parse_duration(value, transfer.stall_time);
  } else if (value_of(names::kTotalSeconds, value)) {
    return parse_duration(value, transfer.total_timeout);
  } else {
    return false;
  }
  return true;
}

bool write_all(const std::vector<std::uint8_t>& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t step = write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) return false;
    written += static_cast<std::size_t>(step);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Transfer transfer;
  for (int i = 1; i < argc; ++i) {
    if (!parse_argument(argv[i], transfer)) {
      std::fprintf(stderr, "%s: bad argument: %s\n", velunor::fetch::kHelperName.data(), argv[i]);
      return velunor::fetch::kBadArguments;
    }
  }
  if (transfer.url.empty() || transfer.cap == 0) {
    std::fprintf(stderr, "%s: an address and a size limit are needed\n",
                 velunor::fetch::kHelperName.data());
    return velunor::fetch::kBadArguments;
  }
  auto body = velunor::fetch::run_transfer(transfer);
  if (!body) {
    std::fprintf(stderr, "%s\n", body.error().c_str());
    return velunor::fetch::kTransferFailed;
  }
  return write_all(*body) ? 0 : velunor::fetch::kTransferFailed;
}
