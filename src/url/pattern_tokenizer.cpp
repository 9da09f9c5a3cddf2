/*
 * Splits a pattern's code points into tokens in one pass. Each token records the code point index
 * of the character that introduced it and its value in UTF-8. ':' names and '(' regexps are read
 * whole, a backslash takes the next code point, and a kEnd token at the input's length closes the
 * list. On malformed input the strict policy returns an error, while the lenient policy emits a
 * one-code-point kInvalidChar and goes on.
 */
#include "url/pattern_tokenizer.h"

#include <unicode/uchar.h>

#include "url/text.h"

namespace velunor::url::detail {
namespace {

// '$' and '_' are accepted anywhere; otherwise the first code point needs ID_Start and later ones
// ID_Continue, or ZWNJ/ZWJ.
bool is_valid_name_code_point(char32_t c, bool first) {
  if (c == '$' || c == '_') return true;
  if (first) return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START) != 0;
  return c == 0x200C || c == 0x200D ||
         u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE) != 0;
}

class Tokenizer {
 public:
  Tokenizer(const std::u32string& input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run() {
    while (index_ < input_.size()) {
      const char32_t c = input_[index_];
      const std::size_t next = index_ + 1;
      Status status;
      if (c == '*') {
        add(TokenType::kAsterisk, next, index_, 1);
      } else if (c == '+' || c == '?') {
        add(TokenType::kOtherModifier, next, index_, 1);
      } else if (c == '\\') {
        // A backslash as the last code point has nothing to escape.
        if (index_ == input_.size() - 1) {
          status = error(next, index_);
        } else {
          // The value is the escaped code point alone, while the token index stays at the
          // backslash.
          add(TokenType::kEscapedChar, next + 1, next, 1);
        }
      } else if (c == '{') {
        add(TokenType::kOpen, next, index_, 1);
      } else if (c == '}') {
        add(TokenType::kClose, next, index_, 1);
      } else if (c == ':') {
        status = name(next);
      } else if (c == '(') {
        status = regexp(next);
      } else {
        add(TokenType::kChar, next, index_, 1);
      }
      if (!status) return Error{status.error()};
    }
    tokens_.push_back(Token{TokenType::kEnd, input_.size(), ""});
    return std::move(tokens_);
  }

 private:
  // The token's index is index_, the introducing character such as ':' or '(', while its value
  // starts at value_start; index_ then jumps to next.
  void add(TokenType type, std::size_t next, std::size_t value_start, std::size_t value_length) {
    std::string value;
    for (std::size_t i = value_start; i < value_start + value_length; ++i) {
      append_utf8(value, input_[i]);
    }
    tokens_.push_back(Token{type, index_, std::move(value)});
    index_ = next;
  }

  // In lenient mode the invalid token is the one code point at value_start, and scanning resumes
  // at next; the callers here pass the ':' or '(' itself and resume just after it.
  Status error(std::size_t next, std::size_t value_start) {
    if (policy_ == TokenizePolicy::kStrict) {
      return make_error("invalid pattern character at position " + std::to_string(value_start));
    }
    add(TokenType::kInvalidChar, next, value_start, 1);
    return {};
  }

  // ":id/" yields name "id" and resumes at '/'; a ':' followed by no valid name code point is an
  // error.
  Status name(std::size_t start) {
    std::size_t position = start;
    while (position < input_.size() &&
           is_valid_name_code_point(input_[position], position == start)) {
      ++position;
    }
    if (position <= start) return error(start, index_);
    add(TokenType::kName, position, start, position - start);
    return {};
  }

  // Regexp text must be ASCII, must not start with '?', and any nested '(' must be directly
  // followed by '?'. Escaped pairs are skipped whole, so an escaped ')' never closes the group.
  Status regexp(std::size_t start) {
    std::size_t depth = 1;
    std::size_t position = start;
    while (position < input_.size()) {
      const char32_t c = input_[position];
      if (c > 0x7F) return error(start, index_);
      if (position == start && c == '?') return error(start, index_);
      if (c == '\\') {
        if (position == input_.size() - 1) return error(start, index_);
        if (input_[position + 1] > 0x7F) return error(start, index_);
        position += 2;
        continue;
      }
      if (c == ')') {
        if (--depth == 0) {
          ++position;
          break;
        }
      } else if (c == '(') {
        ++depth;
        if (position == input_.size() - 1) return error(start, index_);
        if (input_[position + 1] != '?') return error(start, index_);
      }
      ++position;
    }
    if (depth != 0) return error(start, index_);
    // position is just past the closing ')', which is left out: "(a+)" gives value "a+".
    const std::size_t length = position - start - 1;
    if (length == 0) return error(start, index_);
    add(TokenType::kRegexp, position, start, length);
    return {};
  }

  // Held by reference, so the input must outlive the tokenizer, as it does within tokenize.
  const std::u32string& input_;
  TokenizePolicy policy_;
  std::size_t index_ = 0;
  std::vector<Token> tokens_;
};

}  // namespace

Result<std::vector<Token>> tokenize(const std::u32string& input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace velunor::url::detail
