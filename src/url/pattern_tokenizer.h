#pragma once

// URL Pattern tokenizer: splits a pattern string into tokens.

#include <string>
#include <vector>

#include "common/result.h"

namespace velunor::url::detail {

enum class TokenType {
  kOpen,
  kClose,
  kRegexp,
  kName,
  kChar,
  kEscapedChar,
  kOtherModifier,
  kAsterisk,
  kEnd,
  kInvalidChar,
};

struct Token {
  TokenType type;
  std::size_t index;  // code point index into the input
  std::string value;  // UTF-8
};

enum class TokenizePolicy { kStrict, kLenient };

// input is a sequence of code points.
Result<std::vector<Token>> tokenize(const std::u32string& input, TokenizePolicy policy);

}  // namespace velunor::url::detail
