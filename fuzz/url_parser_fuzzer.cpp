// Feeds arbitrary bytes to the URL parser, with and without a base, reads
// every component, and checks that serializing and parsing again is stable.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

void read_all(const velunor::url::Url& url) {
  std::string all = url.href() + url.origin() + url.protocol() + url.username() + url.password() +
                    url.host() + url.hostname() + url.port() + url.pathname() + url.search() +
                    url.hash();
  (void)url.port_number();
  (void)url.same_origin(url);
  if (all.empty()) __builtin_trap();  // protocol alone is never empty
}

void check_round_trip(const velunor::url::Url& url) {
  const std::string href = url.href();
  const auto again = velunor::url::parse(href);
  if (!again || again->href() != href) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Text before the first newline is the base; newlines never survive
  // inside a URL anyway.
  const std::size_t split = bytes.find('\n');
  const std::string_view input = split == std::string_view::npos ? bytes : bytes.substr(split + 1);
  std::optional<velunor::url::Url> base;
  if (split != std::string_view::npos) base = velunor::url::parse(bytes.substr(0, split));
  const auto url = velunor::url::parse(input, base ? &*base : nullptr);
  if (url) {
    read_all(*url);
    check_round_trip(*url);
  }
  return 0;
}
