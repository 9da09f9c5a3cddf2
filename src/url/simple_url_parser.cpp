// A straight reader for the shapes nearly every address has. It takes an
// input only when each step of the state machine is certain for it, and
// hands everything else back, so its records are the state machine's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/dot_segments.h"
#include "url/host.h"
#include "url/parser_paths.h"
#include "url/percent_encoding.h"
#include "url/scheme.h"
#include "url/text.h"

namespace velunor::url::detail {
namespace {

// What the reader does with a byte inside one component.
enum class Action : std::uint8_t { kCopy, kEncode, kStop, kGiveUp };
using ActionTable = std::array<Action, 256>;

// Printable ASCII other than the backslash: nothing to trim, no tab or
// newline to remove, valid UTF-8, and a backslash never acts as '/'. Any other
// byte makes the reader give up.
constexpr bool is_simple_byte(unsigned char c) {
  return c > 0x20 && c < 0x7F && c != '\\';
}

constexpr ActionTable make_actions(EncodeSet set, std::string_view stops) {
  ActionTable table{};
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    if (!is_simple_byte(byte)) {
      table[c] = Action::kGiveUp;
    } else if (stops.find(static_cast<char>(byte)) != std::string_view::npos) {
      table[c] = Action::kStop;
    } else {
      table[c] = in_encode_set(byte, set) ? Action::kEncode : Action::kCopy;
    }
  }
  return table;
}

constexpr ActionTable kPathActions = make_actions(EncodeSet::kPath, "?#");
constexpr ActionTable kOpaquePathActions = make_actions(EncodeSet::kC0Control, "?#");
constexpr ActionTable kSpecialQueryActions = make_actions(EncodeSet::kSpecialQuery, "#");
constexpr ActionTable kQueryActions = make_actions(EncodeSet::kQuery, "#");
constexpr ActionTable kFragmentActions = make_actions(EncodeSet::kFragment, "");

// Appends input from pos up to the first stop byte, percent-encoding as the
// table says, and leaves pos on the stop byte (or the end). False when a
// byte makes the reader give up.
bool append_component(std::string& out, std::string_view input, std::size_t& pos,
                      const ActionTable& actions) {
  const std::size_t size = input.size();
  while (pos < size) {
    const std::size_t run_start = pos;
    while (pos < size && actions[static_cast<unsigned char>(input[pos])] == Action::kCopy) ++pos;
    out.append(input.data() + run_start, pos - run_start);
    if (pos == size) break;
    const auto byte = static_cast<unsigned char>(input[pos]);
    const Action action = actions[byte];
    if (action == Action::kGiveUp) return false;
    if (action == Action::kStop) return true;
    append_percent_encoded_byte(out, byte);
    ++pos;
  }
  return true;
}

bool is_scheme_byte(char c) {
  return is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.';
}

// The host bytes this reader takes: letters, digits, '-', '.' and '_'.
constexpr std::array<bool, 256> make_plain_host_bytes() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_';
  }
  return table;
}

constexpr std::array<bool, 256> kPlainHostBytes = make_plain_host_bytes();

bool ends_authority(char c) {
  return c == '/' || c == '?' || c == '#';
}

// path starts with '/'; each segment follows a '/'. The check runs on the
// encoded path, which has the same dot segments: '.', '%', '2' and 'e' are
// never encoded, and no encoded byte spells "%2e".
bool has_dot_segment(std::string_view path) {
  for (std::size_t start = 1; start <= path.size();) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    const std::string_view segment = path.substr(start, end - start);
    if (segment.size() <= 6 && (is_single_dot_segment(segment) || is_double_dot_segment(segment))) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// Reads "scheme:" at the start of input into scheme, lowercased; returns the
// length read, or 0 when the input does not start with a scheme.
std::size_t read_scheme(std::string_view input, std::string& scheme) {
  if (input.empty() || !is_ascii_alpha(input[0])) return 0;
  std::size_t end = 1;
  while (end < input.size() && is_scheme_byte(input[end])) ++end;
  if (end == input.size() || input[end] != ':') return 0;
  scheme.assign(input.substr(0, end));
  for (char& c : scheme) c = to_ascii_lower(c);
  return end + 1;
}

// Reads a host of plain bytes from pos into host, lowercased, and returns
// its end. The caller must still rule out "xn--" labels.
std::size_t read_plain_host(std::string_view input, std::size_t pos, std::string& host) {
  const std::size_t start = pos;
  while (pos < input.size() && kPlainHostBytes[static_cast<unsigned char>(input[pos])]) ++pos;
  host.assign(input.substr(start, pos - start));
  for (char& c : host) {
    // Branch-free lowercasing of the letters, digits, '-', '.' and '_' read.
    c = static_cast<char>(c | (static_cast<unsigned char>(c - 'A') < 26 ? 0x20 : 0));
  }
  return pos;
}

// True when a label of the lowercased host starts with "xn--": domain to
// ASCII must then run in full.
bool has_punycode_label(std::string_view host) {
  return host.starts_with("xn--") || host.find(".xn--") != std::string_view::npos;
}

// Reads port digits from pos as the port state does into port (left empty
// for no digits or the scheme's default port). Returns the end of the
// digits, or npos when they fail the port state.
std::size_t read_port(std::string_view input, std::size_t pos, std::string_view scheme,
                      std::optional<std::uint16_t>& port) {
  const std::size_t start = pos;
  unsigned long value = 0;
  for (; pos < input.size() && is_ascii_digit(input[pos]); ++pos) {
    value = value * 10 + static_cast<unsigned long>(input[pos] - '0');
    if (value > 65535) return std::string_view::npos;
  }
  const auto number = static_cast<std::uint16_t>(value);
  if (pos > start && default_port(scheme) != number) port = number;
  return pos;
}

// Reads "?query" and "#fragment" from pos, which is at either or the end.
bool read_query_and_fragment(std::string_view input, std::size_t pos,
                             const ActionTable& query_actions, Url::Record& record) {
  if (pos < input.size() && input[pos] == '?') {
    ++pos;
    record.query.emplace();
    if (!append_component(*record.query, input, pos, query_actions)) return false;
  }
  if (pos < input.size()) {  // input[pos] == '#'
    ++pos;
    record.fragment.emplace();
    if (!append_component(*record.fragment, input, pos, kFragmentActions)) return false;
  }
  return true;
}

// A special scheme other than file, from just after its ':'.
bool read_authority_url(std::string_view input, std::size_t pos, Url::Record& record) {
  // Exactly two slashes; the state machine would skip any more.
  if (input.size() - pos < 3 || input[pos] != '/' || input[pos + 1] != '/' ||
      input[pos + 2] == '/') {
    return false;
  }
  pos += 2;

  // Host and port; any other byte before the authority ends (user-info,
  // brackets, percent-encoding, code points to map) is the state machine's.
  std::string host;
  pos = read_plain_host(input, pos, host);
  if (host.empty() || has_punycode_label(host)) return false;
  if (pos < input.size() && input[pos] == ':') {
    pos = read_port(input, pos + 1, record.scheme, record.port);
    if (pos == std::string_view::npos) return false;
  }
  if (pos < input.size() && !ends_authority(input[pos])) return false;
  if (!finish_ascii_domain(host)) return false;
  record.host = std::move(host);

  record.path.push_back('/');
  if (pos < input.size() && input[pos] == '/') {
    ++pos;
    if (!append_component(record.path, input, pos, kPathActions)) return false;
    if (has_dot_segment(record.path)) return false;
  }
  return read_query_and_fragment(input, pos, kSpecialQueryActions, record);
}

// Any other scheme, from just after its ':', when no '/' follows: an opaque
// path. Without spaces, the opaque path state copies every simple byte.
bool read_opaque_path_url(std::string_view input, std::size_t pos, Url::Record& record) {
  if (pos < input.size() && input[pos] == '/') return false;
  record.has_opaque_path = true;
  if (!append_component(record.path, input, pos, kOpaquePathActions)) return false;
  return read_query_and_fragment(input, pos, kQueryActions, record);
}

}  // namespace

std::optional<Url> parse_simple_url(std::string_view input) {
  Url::Record record;
  const std::size_t pos = read_scheme(input, record.scheme);
  if (pos == 0) return std::nullopt;
  bool read = false;
  if (!is_special_scheme(record.scheme)) {
    read = read_opaque_path_url(input, pos, record);
  } else if (record.scheme != "file") {
    read = read_authority_url(input, pos, record);
  }
  if (!read) return std::nullopt;
  return std::optional<Url>(std::in_place, std::move(record));
}

bool same_record(const Url::Record& a, const Url::Record& b) {
  return a.scheme == b.scheme && a.username == b.username && a.password == b.password &&
         a.host == b.host && a.port == b.port && a.path == b.path &&
         a.has_opaque_path == b.has_opaque_path && a.query == b.query && a.fragment == b.fragment;
}

}  // namespace velunor::url::detail
