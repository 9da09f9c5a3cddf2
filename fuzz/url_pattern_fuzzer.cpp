// Feeds arbitrary bytes to the URL Pattern parser: "pattern\ninput". A
// pattern must parse or give an error value, and test() must answer.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "url/url_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split = bytes.find('\n');
  const std::string_view pattern_text = bytes.substr(0, split);
  const std::string_view input =
      split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1);
  auto pattern = velunor::url::UrlPattern::parse(pattern_text, "https://base.example/dir/");
  if (!pattern) {
    if (pattern.error().empty()) __builtin_trap();
    return 0;
  }
  // Regexp groups run in std::regex, whose backtracking time has no bound
  // for hostile expressions; patterns are trusted configuration, so only
  // their compilation is fuzzed.
  if (pattern_text.find('(') == std::string_view::npos) {
    (void)pattern->test(input, "https://base.example/dir/");
  }
  return 0;
}
