#pragma once

// JSON from files any program of the user can write: read only up to a size
// and a nesting depth, since work on a value (formatting it above all) grows
// with its depth, and a file of gigabytes would be held in memory whole.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace velunor {

struct JsonLimits {
  std::size_t max_bytes = 0;
  // An object or array counts one level: `{"a": {"b": 1}}` is two deep.
  int max_depth = 0;
};

// Text longer than the limit, nested deeper, or not JSON is an error.
Result<nlohmann::json> parse_bounded_json(std::string_view text, JsonLimits limits);
// As parse_bounded_json, reading no more of the file than the size limit
// and one byte; a missing file is an error too.
Result<nlohmann::json> read_bounded_json(const std::filesystem::path& file, JsonLimits limits);

}  // namespace velunor
