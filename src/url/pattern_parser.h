#pragma once

// URL Pattern pattern-string parser: turns one component's pattern into a
// list of parts (fixed text, wildcards, named and regexp groups).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace velunor::url::detail {

enum class PartType { kFixedText, kRegexp, kSegmentWildcard, kFullWildcard };
enum class PartModifier { kNone, kOptional, kZeroOrMore, kOneOrMore };

struct Part {
  PartType type;
  std::string value;  // fixed text, or the regexp of a regexp group
  PartModifier modifier = PartModifier::kNone;
  std::string name;
  std::string prefix;
  std::string suffix;
};

struct PatternOptions {
  std::string delimiter;  // one code point or empty
  std::string prefix;     // one code point or empty
};

// Canonicalizes a piece of fixed text for the component being compiled.
using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

Result<std::vector<Part>> parse_pattern_string(std::string_view input,
                                               const PatternOptions& options,
                                               const EncodingCallback& encode);

// Escapes the characters a regular expression gives meaning to.
std::string escape_regexp_string(std::string_view text);

std::string segment_wildcard_regexp(const PatternOptions& options);

std::u32string to_code_points(std::string_view utf8);

}  // namespace velunor::url::detail
