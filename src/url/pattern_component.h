#pragma once

// One compiled URL Pattern component (protocol, hostname, pathname, ...).

#include <memory>
#include <optional>
#include <regex>
#include <string_view>

#include "common/result.h"
#include "url/pattern_matcher.h"
#include "url/pattern_parser.h"

namespace velunor::url::detail {

class PatternComponent {
 public:
  static Result<PatternComponent> compile(std::string_view pattern, const EncodingCallback& encode,
                                          const PatternOptions& options);

  bool matches(std::string_view value) const;
  bool matches_special_scheme() const;

  // Values longer than this are refused by components with regexp groups:
  // the standard library's regex engine recurses per character.
  static constexpr std::size_t kMaxRegexpInput = 4096;

 private:
  std::optional<PartMatcher> matcher_;
  std::shared_ptr<const std::regex> regex_;
};

}  // namespace velunor::url::detail
