// Feeds arbitrary bytes to the URL parser, with and without a base, reads
// every component, and checks that serializing and parsing again is stable.
// Whatever the simple-shape reader takes must read exactly as the state
// machine reads it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "url/parser_paths.h"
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

// The simple-shape reader on input, and on input behind the start of each
// shape it reads so that mutations reach its host, path, query and
// fragment; the state machine must agree with and without the base.
void check_simple_reader(std::string_view input, const velunor::url::Url* base) {
  namespace detail = velunor::url::detail;
  for (const std::string& text :
       {std::string(input), "https://" + std::string(input), "mailto:" + std::string(input)}) {
    const auto simple = detail::parse_simple_url(text);
    if (!simple) continue;
    for (const velunor::url::Url* with : {static_cast<const velunor::url::Url*>(nullptr), base}) {
      const auto full = detail::parse_with_state_machine(text, with);
      if (!full || !detail::same_record(simple->record(), full->record())) __builtin_trap();
    }
  }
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
  check_simple_reader(input, base ? &*base : nullptr);
  const auto url = velunor::url::parse(input, base ? &*base : nullptr);
  if (url) {
    read_all(*url);
    check_round_trip(*url);
  }
  return 0;
}
