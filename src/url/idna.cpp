/*
 * Converts a URL host's domain to ASCII. A non-strict call on an ASCII domain with no "xn--" label
 * is only lowercased, and anything else goes through one shared ICU UTS #46 object built on first
 * use. ICU's error bits are then filtered by strictness, and the result is refused if it is empty
 * or holds a forbidden domain code point. The two code-point predicates classify single bytes.
 */
#include "url/idna.h"

#include <unicode/uidna.h>

#include <algorithm>

#include "url/text.h"

namespace velunor::url::detail {
namespace {

// CheckBidi and CheckJoiners on, Transitional off, UseSTD3ASCIIRules off.
// CheckHyphens and VerifyDnsLength are off for a non-strict call, so their
// errors are masked below rather than configured (ICU always reports them).
const UIDNA* uts46() {
  // Initialized once, on the first call; a failed open returns nullptr, which run_uts46 turns into
  // failure on each call.
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    return uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                               UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                           &status);
  }();
  return instance;
}

// Both masks are cleared from info.errors only when be_strict is false.
constexpr std::uint32_t kHyphenErrors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
constexpr std::uint32_t kDnsLengthErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

// Compares each label's first four characters case-insensitively, so "XN--" counts too. The loop
// lets label_start reach domain.size() after a trailing dot, where substr yields an empty label
// that cannot match.
bool has_punycode_label(std::string_view domain) {
  std::size_t label_start = 0;
  while (label_start <= domain.size()) {
    if (equals_ascii_ci(domain.substr(label_start, 4), "xn--")) return true;
    const std::size_t dot = domain.find('.', label_start);
    if (dot == std::string_view::npos) break;
    label_start = dot + 1;
  }
  return false;
}

// The standard lets an ASCII domain with no "xn--" label skip UTS #46: the
// result is then the domain lowercased.
bool can_skip_uts46(std::string_view domain) {
  if (std::any_of(domain.begin(), domain.end(),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return false;
  }
  return !has_punycode_label(domain);
}

std::optional<std::string> run_uts46(std::string_view domain, bool be_strict) {
  const UIDNA* idna = uts46();
  if (idna == nullptr) return std::nullopt;
  // A first guess at the output size. If it is too small, ICU reports the length it needs, and the
  // second attempt uses exactly that plus one.
  std::string out(domain.size() * 2 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const std::int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()),
                               out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
    // On overflow, length holds the required size. The loop retries once, and a second overflow
    // falls out of the loop to nullopt.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    std::uint32_t errors = info.errors;
    // Non-strict callers accept hyphen placement and empty or overlong labels; any other reported
    // error still fails.
    if (!be_strict) errors &= ~(kHyphenErrors | kDnsLengthErrors);
    if (errors != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

}  // namespace

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) {
  // Adds every C0 control, '%' and DEL to the host set; bytes 0x80 and above are never forbidden.
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

bool is_plain_ascii_domain(std::string_view domain) {
  // Empty input is not plain, so it goes through domain_to_ascii and fails there.
  if (domain.empty()) return false;
  for (char c : domain) {
    if (!is_ascii_alphanumeric(c) && c != '-' && c != '.' && c != '_') return false;
  }
  return !has_punycode_label(domain);
}

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::optional<std::string> result;
  // Example: "Example.COM" takes the skip path and becomes "example.com" with no ICU call. In
  // strict mode even plain ASCII goes through ICU, so its length and hyphen checks apply.
  if (!be_strict && can_skip_uts46(domain)) {
    result = ascii_lowercase(domain);
  } else {
    result = run_uts46(domain, be_strict);
  }
  // An empty result is a failure, whether it comes from empty input on the skip path or from ICU.
  if (!result || result->empty()) return std::nullopt;
  // Applied to both paths. The skip path keeps the input bytes as they are, so a domain holding
  // '%' or '<' fails here.
  if (std::any_of(result->begin(), result->end(), [](char c) {
        return is_forbidden_domain_code_point(static_cast<unsigned char>(c));
      })) {
    return std::nullopt;
  }
  return result;
}

}  // namespace velunor::url::detail
