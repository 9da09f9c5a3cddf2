#include "common/bounded_json.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace velunor {
namespace {

// The deepest nesting of objects and arrays, counted outside strings; stops
// counting once past `limit`.
int nesting_depth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) return deepest;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Result<nlohmann::json> parse_bounded_json(std::string_view text, JsonLimits limits) {
  if (text.size() > limits.max_bytes)
    return make_error("larger than " + std::to_string(limits.max_bytes) + " bytes");
  if (nesting_depth(text, limits.max_depth) > limits.max_depth) {
    return make_error("nested deeper than " + std::to_string(limits.max_depth));
  }
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return make_error("not JSON");
  return value;
}

Result<nlohmann::json> read_bounded_json(const std::filesystem::path& file, JsonLimits limits) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return make_error("cannot open " + file.string());
  // One byte past the limit tells a file that is too large.
  std::string text(limits.max_bytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return parse_bounded_json(text, limits);
}

}  // namespace velunor
