/*
 * Compiles one URL Pattern component and tests strings against it. compile parses the pattern into
 * parts. When no part is a regexp group it builds a PartMatcher; otherwise it turns the parts into
 * an ECMAScript regular expression for std::regex. compile sets only one of matcher_ and regex_,
 * and matches uses matcher_ when present. The regex is held by shared_ptr, so copies of a
 * component share one compiled object.
 */
#include "url/pattern_component.h"

#include <algorithm>
#include <array>

namespace velunor::url::detail {
namespace {

// Gives the regex quantifier text for a modifier; kNone adds nothing.
std::string_view modifier_string(PartModifier modifier) {
  switch (modifier) {
    case PartModifier::kNone:
      return "";
    case PartModifier::kOptional:
      return "?";
    case PartModifier::kZeroOrMore:
      return "*";
    case PartModifier::kOneOrMore:
      return "+";
  }
  return "";
}

// The standard's regular expression for a part list. An empty delimiter
// gives the class "[^]", which std::regex lacks; "[\s\S]" means the same.
std::string generate_regexp(const std::vector<Part>& parts, const PatternOptions& options) {
  // Wildcard bodies: a full wildcard becomes ".*", a segment wildcard the delimiter-based class,
  // and a regexp group keeps its own text.
  const std::string segment =
      options.delimiter.empty() ? std::string("[\\s\\S]+?") : segment_wildcard_regexp(options);
  std::string result = "^";
  for (const Part& part : parts) {
    const std::string_view modifier = modifier_string(part.modifier);
    // Fixed text is escaped. With a modifier it is wrapped in a non-capturing group so the
    // quantifier applies to the whole text: "abc" with "?" gives "(?:abc)?".
    if (part.type == PartType::kFixedText) {
      if (part.modifier == PartModifier::kNone) {
        result += escape_regexp_string(part.value);
      } else {
        result += "(?:" + escape_regexp_string(part.value) + ")";
        result += modifier;
      }
      continue;
    }
    std::string value = part.value;
    if (part.type == PartType::kSegmentWildcard) value = segment;
    if (part.type == PartType::kFullWildcard) value = ".*";
    // kNone and kOptional match the value once and capture it. "*" and "+" repeat it inside one
    // capture group, so the whole repetition is captured as a single group.
    const bool single =
        part.modifier == PartModifier::kNone || part.modifier == PartModifier::kOptional;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (single) {
        result += "(" + value + ")";
        result += modifier;
      } else {
        result += "((?:" + value + ")";
        result += modifier;
        result += ")";
      }
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    if (single) {
      result += "(?:" + prefix + "(" + value + ")" + suffix + ")";
      result += modifier;
      continue;
    }
    // Builds prefix, value, any number of (suffix prefix value), then suffix, all captured as one
    // group; "*" makes the whole thing optional. For prefix "/", a segment wildcard and "+",
    // "/a/b" matches once and captures "a/b".
    result += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" +
              suffix + ")";
    if (part.modifier == PartModifier::kZeroOrMore) result += "?";
  }
  return result + "$";
}

// The library's regex compiler reads back-reference numbers and repeat counts
// into a long without an overflow check; such numbers are refused first.
bool has_oversized_count(std::string_view regexp) {
  constexpr std::size_t kMaxDigits = 9;
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < regexp.size(); ++i) {
    const char c = regexp[i];
    // A backslash before a non-digit is an escape and is skipped together with its character. A
    // backslash before a digit starts a back-reference number.
    if (c == '\\' && i + 1 < regexp.size() && !is_digit(regexp[i + 1])) {
      ++i;  // an escaped character, not a back-reference
      continue;
    }
    // Counts the digit run after a backslash, '{' or ','. More than nine digits is refused even
    // where the run is not a count, so "a{1,1234567890}" fails at the comma.
    if (c != '\\' && c != '{' && c != ',') continue;
    std::size_t digits = 0;
    while (i + 1 + digits < regexp.size() && is_digit(regexp[i + 1 + digits])) ++digits;
    if (digits > kMaxDigits) return true;
  }
  return false;
}

}  // namespace

Result<PatternComponent> PatternComponent::compile(std::string_view pattern,
                                                   const EncodingCallback& encode,
                                                   const PatternOptions& options) {
  auto parts = parse_pattern_string(pattern, options, encode);
  if (!parts) return Error{parts.error()};
  PatternComponent component;
  const bool has_regexp_groups = std::any_of(
      parts->begin(), parts->end(), [](const Part& p) { return p.type == PartType::kRegexp; });
  // Without regexp groups, no std::regex is built at all.
  if (!has_regexp_groups) {
    component.matcher_.emplace(*parts, options);
    return component;
  }
  const std::string regexp = generate_regexp(*parts, options);
  // These numbers are refused before construction, so the regex compiler never reads them.
  if (has_oversized_count(regexp)) {
    return make_error("invalid regular expression in pattern \"" + std::string(pattern) + "\"");
  }
  try {
    // std::regex reports a bad expression by throwing; the exception becomes an error Result.
    component.regex_ = std::make_shared<const std::regex>(regexp, std::regex::ECMAScript);
  } catch (const std::exception& error) {
    return make_error("invalid regular expression in pattern \"" + std::string(pattern) + "\"");
  }
  return component;
}

bool PatternComponent::matches(std::string_view value) const {
  if (matcher_) return matcher_->matches(value);
  // Applied only on the regex path; PartMatcher has no such limit.
  if (value.size() > kMaxRegexpInput) return false;
  try {
    return std::regex_match(value.begin(), value.end(), *regex_);
  } catch (const std::exception&) {
    // Complexity or stack limits of the engine: refuse rather than admit.
    return false;
  }
}

bool PatternComponent::matches_special_scheme() const {
  // matches_special_scheme is true when any one of these six names matches this component.
  static constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp",   "file", "http",
                                                                      "https", "ws",   "wss"};
  return std::any_of(kSpecialSchemes.begin(), kSpecialSchemes.end(),
                     [this](std::string_view scheme) { return matches(scheme); });
}

}  // namespace velunor::url::detail
