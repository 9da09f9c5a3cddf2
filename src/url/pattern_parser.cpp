/*
 * Turns one component's pattern string into a list of parts. The input is first made valid UTF-8
 * and split into code points, then tokenized under the strict policy, and PatternParser reads the
 * tokens in a single forward pass. Literal characters collect unencoded in pending_fixed_ and are
 * passed through the encoding callback as one kFixedText part, flushed before any group part is
 * appended, so that parts keep pattern order. Groups are named from their name token or numbered
 * in order of appearance, and regexps that equal the wildcard forms become wildcard types.
 */
#include "url/pattern_parser.h"

#include <algorithm>
#include <optional>

#include "url/pattern_tokenizer.h"
#include "url/text.h"

namespace velunor::url::detail {
namespace {

// An asterisk token maps to this text, and an explicit group regexp spelled exactly ".*" is turned
// into kFullWildcard just the same.
constexpr std::string_view kFullWildcardRegexp = ".*";

class PatternParser {
 public:
  // options and encode are held by reference, so both must outlive the parser;
  // parse_pattern_string keeps them alive for the whole run().
  PatternParser(std::vector<Token> tokens, const PatternOptions& options,
                const EncodingCallback& encode)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encode),
        segment_wildcard_(segment_wildcard_regexp(options)) {}

  // Each pass tries, in order: a group written without braces (optional char, then name, regexp or
  // asterisk), a lone literal, a braced group, and otherwise the end token. The tokenizer always
  // ends the list with kEnd, which ends the loop once it is consumed.
  Result<std::vector<Part>> run() {
    while (index_ < tokens_.size()) {
      const Token* char_token = try_consume(TokenType::kChar);
      const Token* name_token = try_consume(TokenType::kName);
      // An asterisk is taken as the group only when no name came first, so in ":id*" it is left
      // for try_consume_modifier as a modifier.
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token != nullptr || regexp_or_wildcard != nullptr) {
        // The char before a group becomes its prefix only when it equals options_.prefix: with
        // prefix "/", "/:id" yields a part with prefix "/", while "-:id" yields fixed text "-" and
        // then a part with an empty prefix.
        std::string prefix = char_token != nullptr ? char_token->value : "";
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_fixed_ += prefix;
          prefix.clear();
        }
        if (Status s = flush_pending(); !s) return Error{s.error()};
        const Token* modifier = try_consume_modifier();
        if (Status s = add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !s) {
          return Error{s.error()};
        }
        continue;
      }
      // A char consumed above but not followed by a group is plain fixed text.
      const Token* fixed = char_token;
      if (fixed == nullptr) fixed = try_consume(TokenType::kEscapedChar);
      if (fixed != nullptr) {
        pending_fixed_ += fixed->value;
        continue;
      }
      if (try_consume(TokenType::kOpen) != nullptr) {
        std::string prefix = consume_text();
        const Token* group_name = try_consume(TokenType::kName);
        const Token* group_regexp = try_consume_regexp_or_wildcard(group_name);
        std::string suffix = consume_text();
        if (try_consume(TokenType::kClose) == nullptr) return make_error("expected \"}\"");
        const Token* modifier = try_consume_modifier();
        if (Status s = add_part(prefix, group_name, group_regexp, suffix, modifier); !s) {
          return Error{s.error()};
        }
        continue;
      }
      // Anything that reaches here other than kEnd (a stray "}" or a modifier with no group before
      // it) is an error naming that token.
      if (Status s = flush_pending(); !s) return Error{s.error()};
      if (try_consume(TokenType::kEnd) == nullptr) {
        return make_error("unexpected \"" + tokens_[index_].value + "\" in pattern");
      }
    }
    return std::move(parts_);
  }

 private:
  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }

  const Token* try_consume_modifier() {
    const Token* token = try_consume(TokenType::kOtherModifier);
    return token != nullptr ? token : try_consume(TokenType::kAsterisk);
  }

  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::kRegexp);
    if (name_token == nullptr && token == nullptr) token = try_consume(TokenType::kAsterisk);
    return token;
  }

  // Joins consecutive char and escaped-char tokens; stops without consuming at any other token and
  // returns empty if none follow.
  std::string consume_text() {
    std::string text;
    for (;;) {
      const Token* token = try_consume(TokenType::kChar);
      if (token == nullptr) token = try_consume(TokenType::kEscapedChar);
      if (token == nullptr) return text;
      text += token->value;
    }
  }

  // No-op on empty; on an encoding error pending_fixed_ is left as it was and the error is
  // returned.
  Status flush_pending() {
    if (pending_fixed_.empty()) return {};
    auto encoded = encode_(pending_fixed_);
    if (!encoded) return Error{encoded.error()};
    pending_fixed_.clear();
    parts_.push_back(
        Part{PartType::kFixedText, std::move(*encoded), PartModifier::kNone, "", "", ""});
    return {};
  }

  Status add_part(const std::string& prefix, const Token* name_token,
                  const Token* regexp_or_wildcard, const std::string& suffix,
                  const Token* modifier_token) {
    PartModifier modifier = PartModifier::kNone;
    if (modifier_token != nullptr) {
      // "?" is optional, "*" zero or more, and any other modifier token ("+") one or more.
      modifier = modifier_token->value == "?"   ? PartModifier::kOptional
                 : modifier_token->value == "*" ? PartModifier::kZeroOrMore
                                                : PartModifier::kOneOrMore;
    }
    // A braced group holding only text and no modifier, such as "{abc}", merges into the pending
    // fixed text without flushing.
    if (name_token == nullptr && regexp_or_wildcard == nullptr && modifier == PartModifier::kNone) {
      pending_fixed_ += prefix;
      return {};
    }
    if (Status s = flush_pending(); !s) return s;
    // With no name or regexp the first consume_text took all the text, so suffix is empty here;
    // "{abc}?" becomes a fixed-text part carrying the modifier, and "{}?" adds nothing.
    if (name_token == nullptr && regexp_or_wildcard == nullptr) {
      if (prefix.empty()) return {};
      auto encoded = encode_(prefix);
      if (!encoded) return Error{encoded.error()};
      parts_.push_back(Part{PartType::kFixedText, std::move(*encoded), modifier, "", "", ""});
      return {};
    }
    std::string regexp_value;
    if (regexp_or_wildcard == nullptr) {
      regexp_value = segment_wildcard_;
    } else if (regexp_or_wildcard->type == TokenType::kAsterisk) {
      regexp_value = kFullWildcardRegexp;
    } else {
      regexp_value = regexp_or_wildcard->value;
    }
    // The match is by exact text. With delimiter "/", ":id([^\/]+?)" becomes kSegmentWildcard and
    // "(.*)" becomes kFullWildcard, both with an empty value.
    PartType type = PartType::kRegexp;
    if (regexp_value == segment_wildcard_) {
      type = PartType::kSegmentWildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexp) {
      type = PartType::kFullWildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token != nullptr) {
      name = name_token->value;
    } else {
      // Unnamed groups get "0", "1", ... in order. A name token can never start with a digit, so
      // these names never collide with written ones.
      name = std::to_string(next_numeric_name_++);
    }
    // Fixed-text parts have empty names and every group name is non-empty, so only group names are
    // compared here.
    if (std::any_of(parts_.begin(), parts_.end(),
                    [&](const Part& part) { return part.name == name; })) {
      return make_error("duplicate group name \"" + name + "\"");
    }
    // The callback runs on prefix and suffix even when they are empty.
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return Error{encoded_prefix.error()};
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return Error{encoded_suffix.error()};
    parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name),
                          std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return {};
  }

  std::vector<Token> tokens_;
  const PatternOptions& options_;
  const EncodingCallback& encode_;
  std::string segment_wildcard_;
  std::vector<Part> parts_;
  // Literal text not yet encoded; it becomes a part only through flush_pending.
  std::string pending_fixed_;
  std::size_t index_ = 0;
  unsigned next_numeric_name_ = 0;
};

}  // namespace

// Invalid sequences become U+FFFD first, so next_code_point only ever sees well-formed UTF-8.
std::u32string to_code_points(std::string_view utf8) {
  const std::string valid = to_valid_utf8(utf8);
  std::u32string out;
  for (std::size_t pos = 0; pos < valid.size();) out.push_back(next_code_point(valid, pos));
  return out;
}

// Works byte by byte, so non-ASCII bytes pass through unchanged; for example "/" becomes "\/".
std::string escape_regexp_string(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) {
      out.push_back('\\');
    }
    out.push_back(c);
  }
  return out;
}

// A lazy run of one or more non-delimiter characters; delimiter "/" gives "[^\/]+?".
std::string segment_wildcard_regexp(const PatternOptions& options) {
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

Result<std::vector<Part>> parse_pattern_string(std::string_view input,
                                               const PatternOptions& options,
                                               const EncodingCallback& encode) {
  auto tokens = tokenize(to_code_points(input), TokenizePolicy::kStrict);
  if (!tokens) return Error{tokens.error()};
  return PatternParser(std::move(*tokens), options, encode).run();
}

}  // namespace velunor::url::detail
