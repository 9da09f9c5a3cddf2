// The basic URL parser (no state override), run over UTF-8 bytes. Every
// percent-encode set holds all non-ASCII code points, so handling a
// multi-byte code point one byte at a time gives the same result.

#include <algorithm>
#include <cstddef>
#include <string>

#include "url/dot_segments.h"
#include "url/host.h"
#include "url/parser_paths.h"
#include "url/percent_encoding.h"
#include "url/scheme.h"
#include "url/text.h"
#include "url/url.h"

namespace velunor::url {
namespace {

using detail::append_encoded;
using detail::EncodeSet;
using detail::is_double_dot_segment;
using detail::is_single_dot_segment;

// Sentinel for c_ once the pointer is outside the input; it cannot collide with a byte, which is
// always read as an unsigned char value 0 to 255.
constexpr int kEof = -1;

// step() dispatches on the current state; a state that hands the current byte to another state
// decrements pointer_ so the loop in run() reads that byte again.
enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// Compared as unsigned, so bytes 0x80 and above, which belong to UTF-8 sequences, are never
// stripped.
bool is_c0_control_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}
bool is_tab_or_newline(char c) {
  return c == '\t' || c == '\n' || c == '\r';
}

// The input after stripping leading and trailing C0 controls and spaces,
// removing every tab and newline, and repairing ill-formed UTF-8. Most
// inputs need none of that, and are then read in place.
class PreparedInput {
 public:
  explicit PreparedInput(std::string_view input) {
    std::size_t begin = 0;
    std::size_t end = input.size();
    while (begin < end && is_c0_control_or_space(input[begin])) ++begin;
    while (end > begin && is_c0_control_or_space(input[end - 1])) --end;
    text_ = input.substr(begin, end - begin);
    // Tabs and newlines are removed before the UTF-8 check, and a copy into owned_ is made only
    // when one is present; otherwise text_ keeps viewing the caller's input.
    if (std::any_of(text_.begin(), text_.end(), is_tab_or_newline)) {
      owned_.reserve(text_.size());
      for (char c : text_) {
        if (!is_tab_or_newline(c)) owned_.push_back(c);
      }
      text_ = owned_;
    }
    if (!detail::is_valid_utf8(text_)) {
      owned_ = detail::to_valid_utf8(text_);
      text_ = owned_;
    }
  }
  // Copying is deleted because text_ may view owned_, and a copied view would still point into the
  // source object's buffer.
  PreparedInput(const PreparedInput&) = delete;
  PreparedInput& operator=(const PreparedInput&) = delete;

  std::string_view text() const { return text_; }

 private:
  std::string owned_;
  std::string_view text_;
};

// Accepts both "C:" and "c|"; the normalized form below requires the colon.
bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && detail::is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return is_windows_drive_letter(text) && text[1] == ':';
}

// The drive letter must be the whole text or be followed by a slash, backslash, '?' or '#': "C:/x"
// and "C:" qualify, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view text) {
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
  if (text.size() == 2) return true;
  const char third = text[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// First segment of a serialized (non-opaque) path.
std::string_view first_segment(std::string_view path) {
  // Precondition: path is serialized and starts with '/'. "/C:/dir" gives "C:", and "/only" gives
  // "only" because find returns npos.
  if (path.empty()) return {};
  path.remove_prefix(1);
  return path.substr(0, path.find('/'));
}

class Parser {
 public:
  Parser(std::string_view input, const Url::Record* base) : input_(input), base_(base) {}

  // pointer_ is signed so a state can set it to -1 and restart from the first byte; each iteration
  // reads one byte, or kEof past the end, and runs one state.
  std::optional<Url> run() {
    const auto size = static_cast<std::ptrdiff_t>(input_.size());
    for (pointer_ = 0;; ++pointer_) {
      c_ = pointer_ >= 0 && pointer_ < size ? static_cast<unsigned char>(input_[pointer_]) : kEof;
      if (!step()) return std::nullopt;
      // The loop ends only after a step has consumed kEof without rewinding; a state that rewinds
      // at kEof lets the next state see kEof too.
      if (pointer_ >= size) break;
    }
    return Url(std::move(url_));
  }

 private:
  bool special() const { return special_; }
  // The input from the code point after c onwards.
  std::string_view remaining() const {
    const auto next = static_cast<std::size_t>(pointer_ + 1);
    return next < input_.size() ? input_.substr(next) : std::string_view();
  }
  std::string_view from_pointer() const {
    const auto at = static_cast<std::size_t>(pointer_);
    return at < input_.size() ? input_.substr(at) : std::string_view();
  }
  bool is_slash() const { return c_ == '/' || (special_ && c_ == '\\'); }
  bool ends_authority() const { return c_ == kEof || c_ == '?' || c_ == '#' || is_slash(); }

  // Copies the run of bytes from c onwards that the current state would
  // append one by one unchanged, and leaves the pointer on its last byte.
  template <typename IsPlain>
  void append_plain_run(std::string& out, IsPlain is_plain) {
    const auto begin = static_cast<std::size_t>(pointer_);
    std::size_t end = begin;
    while (end < input_.size() && is_plain(static_cast<unsigned char>(input_[end]))) ++end;
    // When c itself is not plain nothing changes, and each caller detects this by comparing sizes
    // and falls back to its per-byte handling.
    if (end == begin) return;
    out.append(input_.substr(begin, end - begin));
    // Leaves the pointer on the last copied byte because run() increments it before the next read.
    pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
    c_ = static_cast<unsigned char>(input_[end - 1]);
  }

  void set_scheme(std::string scheme) {
    url_.scheme = std::move(scheme);
    // Recomputed on every scheme change; later states read special_ for backslash handling, encode
    // sets and the empty-host check.
    special_ = detail::is_special_scheme(url_.scheme);
  }

  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  void shorten_path() {
    if (url_.scheme == "file" && url_.path.size() == 3 &&
        is_normalized_windows_drive_letter(first_segment(url_.path))) {
      return;
    }
    const std::size_t last_slash = url_.path.rfind('/');
    if (last_slash != std::string::npos) url_.path.erase(last_slash);
  }

  void append_segment(std::string_view segment) {
    url_.path.push_back('/');
    url_.path.append(segment);
  }

  void start_query() {
    // emplace replaces any query copied from the base with an empty one.
    url_.query.emplace();
    state_ = State::kQuery;
  }
  void start_fragment() {
    url_.fragment.emplace();
    state_ = State::kFragment;
  }

  // Consumes buffer_ only on success; on failure the caller aborts the whole parse. For a file
  // host, "localhost" becomes the empty host.
  bool parse_host_into_url(bool file_host) {
    auto host = detail::parse_host(buffer_, !special_);
    if (!host) return false;
    if (file_host && *host == "localhost") host->clear();
    url_.host = std::move(host);
    buffer_.clear();
    return true;
  }

  bool step();
  bool scheme_state();
  bool no_scheme_state();
  void relative_state();
  bool authority_state();
  bool host_state();
  bool port_state();
  void file_state();
  bool file_host_state();
  void path_state();
  void opaque_path_state();

  std::string_view input_;  // prepared
  const Url::Record* base_;
  Url::Record url_;
  State state_ = State::kSchemeStart;
  // Collects the scheme, the raw authority bytes, the host, the port digits or the current path
  // segment; each state clears it when it is done.
  std::string buffer_;
  std::ptrdiff_t pointer_ = 0;
  int c_ = kEof;
  bool special_ = false;
  // Set at the first '@' of the authority, so a later '@' knows the earlier one was part of the
  // userinfo.
  bool at_sign_seen_ = false;
  // True between '[' and ']', so IPv6 colons do not start a port.
  bool inside_brackets_ = false;
  // Set at the first ':' of the userinfo; it persists across later '@' signs.
  bool password_token_seen_ = false;
};

bool Parser::step() {
  switch (state_) {
    case State::kSchemeStart:
      if (detail::is_ascii_alpha(c_)) {
        buffer_.push_back(detail::to_ascii_lower(static_cast<char>(c_)));
        state_ = State::kScheme;
      } else {
        // A non-letter start means there is no scheme; the rewind lets the no-scheme state read
        // the same byte.
        state_ = State::kNoScheme;
        --pointer_;
      }
      return true;
    case State::kScheme:
      return scheme_state();
    case State::kNoScheme:
      return no_scheme_state();
    case State::kSpecialRelativeOrAuthority:
      // With a base of the same special scheme, "//" consumes the second slash and heads for a new
      // authority; anything else, such as "http:/x" or "http:x", resolves against the base.
      if (c_ == '/' && remaining().starts_with('/')) {
        state_ = State::kSpecialAuthorityIgnoreSlashes;
        ++pointer_;
      } else {
        state_ = State::kRelative;
        --pointer_;
      }
      return true;
    case State::kPathOrAuthority:
      if (c_ == '/') {
        state_ = State::kAuthority;
      } else {
        state_ = State::kPath;
        --pointer_;
      }
      return true;
    case State::kRelative:
      relative_state();
      return true;
    case State::kRelativeSlash:
      // "//host" starts a new authority; a single slash followed by anything else keeps the base's
      // authority and rewinds into the path.
      if (special_ && (c_ == '/' || c_ == '\\')) {
        state_ = State::kSpecialAuthorityIgnoreSlashes;
      } else if (c_ == '/') {
        state_ = State::kAuthority;
      } else {
        copy_authority_from_base();
        state_ = State::kPath;
        --pointer_;
      }
      return true;
    case State::kSpecialAuthoritySlashes:
      state_ = State::kSpecialAuthorityIgnoreSlashes;
      // Both slashes are consumed when present, but missing ones are tolerated, and the next state
      // skips any extra slashes or backslashes.
      if (c_ == '/' && remaining().starts_with('/')) {
        ++pointer_;
      } else {
        --pointer_;
      }
      return true;
    case State::kSpecialAuthorityIgnoreSlashes:
      if (c_ != '/' && c_ != '\\') {
        state_ = State::kAuthority;
        --pointer_;
      }
      return true;
    case State::kAuthority:
      return authority_state();
    case State::kHost:
      return host_state();
    case State::kPort:
      return port_state();
    case State::kFile:
      file_state();
      return true;
    case State::kFileSlash:
      if (c_ == '/' || c_ == '\\') {
        state_ = State::kFileHost;
      } else {
        if (base_ != nullptr && base_->scheme == "file") {
          url_.host = base_->host;
          const std::string_view base_first = first_segment(base_->path);
          if (!starts_with_windows_drive_letter(from_pointer()) &&
              is_normalized_windows_drive_letter(base_first)) {
            append_segment(base_first);
          }
        }
        state_ = State::kPath;
        --pointer_;
      }
      return true;
    case State::kFileHost:
      return file_host_state();
    case State::kPathStart:
      // For special schemes a leading slash or backslash is consumed because append_segment writes
      // '/' itself. Non-special URLs may go straight to '?' or '#' after the host, and at kEof
      // their path stays empty.
      if (special_) {
        state_ = State::kPath;
        if (c_ != '/' && c_ != '\\') --pointer_;
      } else if (c_ == '?') {
        start_query();
      } else if (c_ == '#') {
        start_fragment();
      } else if (c_ != kEof) {
        state_ = State::kPath;
        if (c_ != '/') --pointer_;
      }
      return true;
    case State::kPath:
      path_state();
      return true;
    case State::kOpaquePath:
      opaque_path_state();
      return true;
    case State::kQuery:
      if (c_ == '#') {
        start_fragment();
      } else if (c_ != kEof) {
        // Query bytes are copied in runs up to '#' or the next byte that needs encoding; when c
        // itself needs encoding it is percent-encoded alone. Special schemes use their own encode
        // set.
        const EncodeSet set = special_ ? EncodeSet::kSpecialQuery : EncodeSet::kQuery;
        const std::size_t before = url_.query->size();
        append_plain_run(*url_.query, [set](unsigned char b) {
          return b != '#' && !detail::in_encode_set(b, set);
        });
        if (url_.query->size() == before) {
          append_encoded(*url_.query, static_cast<unsigned char>(c_), set);
        }
      }
      return true;
    case State::kFragment:
      if (c_ != kEof) {
        const std::size_t before = url_.fragment->size();
        append_plain_run(*url_.fragment, [](unsigned char b) {
          return !detail::in_encode_set(b, EncodeSet::kFragment);
        });
        if (url_.fragment->size() == before) {
          append_encoded(*url_.fragment, static_cast<unsigned char>(c_), EncodeSet::kFragment);
        }
      }
      return true;
  }
  // Reached only for a value outside the enumerators; the parse fails.
  return false;
}

bool Parser::scheme_state() {
  if (detail::is_ascii_alphanumeric(c_) || c_ == '+' || c_ == '-' || c_ == '.') {
    buffer_.push_back(detail::to_ascii_lower(static_cast<char>(c_)));
    return true;
  }
  // Any other byte means the letters were not a scheme, as in "a b" or "/path": the buffer is
  // dropped and pointer_ set to -1 so the no-scheme state rereads the input from its start.
  if (c_ != ':') {
    buffer_.clear();
    state_ = State::kNoScheme;
    pointer_ = -1;
    return true;
  }
  set_scheme(std::move(buffer_));
  // Cleared after the move because a moved-from string has unspecified contents.
  buffer_.clear();
  if (url_.scheme == "file") {
    state_ = State::kFile;
  } else if (special_ && base_ != nullptr && base_->scheme == url_.scheme) {
    state_ = State::kSpecialRelativeOrAuthority;
  } else if (special_) {
    state_ = State::kSpecialAuthoritySlashes;
  } else if (remaining().starts_with('/')) {
    state_ = State::kPathOrAuthority;
    ++pointer_;
  } else {
    url_.has_opaque_path = true;
    state_ = State::kOpaquePath;
  }
  return true;
}

bool Parser::no_scheme_state() {
  // Without a base nothing can resolve. Against an opaque-path base only a fragment can: base
  // "mailto:a" with "#x" gives "mailto:a#x".
  if (base_ == nullptr || (base_->has_opaque_path && c_ != '#')) return false;
  if (base_->has_opaque_path) {
    set_scheme(base_->scheme);
    url_.path = base_->path;
    url_.has_opaque_path = true;
    url_.query = base_->query;
    start_fragment();
  } else {
    state_ = base_->scheme == "file" ? State::kFile : State::kRelative;
    --pointer_;
  }
  return true;
}

void Parser::relative_state() {
  set_scheme(base_->scheme);
  // A slash goes to the relative-slash state before any base field is copied.
  if (is_slash()) {
    state_ = State::kRelativeSlash;
    return;
  }
  // Otherwise the URL starts as the base without its fragment, and an empty input ends here at
  // kEof. '?' replaces the query, '#' keeps it, and any other byte drops the query, removes the
  // last path segment and resolves in the path state: base "/a/b" with "c" gives "/a/c".
  copy_authority_from_base();
  url_.path = base_->path;
  url_.query = base_->query;
  if (c_ == '?') {
    start_query();
  } else if (c_ == '#') {
    start_fragment();
  } else if (c_ != kEof) {
    url_.query.reset();
    shorten_path();
    state_ = State::kPath;
    --pointer_;
  }
}

bool Parser::authority_state() {
  if (c_ == '@') {
    // Only the text after the last '@' is host, so an earlier '@' is put back, encoded, in front
    // of the buffer: "a@b@host" gives username "a" then "%40b", together "a%40b".
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    for (char byte : buffer_) {
      // Only the first ':' splits the userinfo; later colons go into the password as data, encoded
      // with the userinfo set like every other byte.
      if (byte == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      append_encoded(password_token_seen_ ? url_.password : url_.username,
                     static_cast<unsigned char>(byte), EncodeSet::kUserinfo);
    }
    buffer_.clear();
  } else if (ends_authority()) {
    if (at_sign_seen_ && buffer_.empty()) return false;
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::kHost;
  } else {
    const std::size_t before = buffer_.size();
    const bool backslash_ends = special_;
    append_plain_run(buffer_, [backslash_ends](unsigned char b) {
      return b != '@' && b != '/' && b != '?' && b != '#' && !(backslash_ends && b == '\\');
    });
    if (buffer_.size() == before) buffer_.push_back(static_cast<char>(c_));
  }
  return true;
}

bool Parser::host_state() {
  if (c_ == ':' && !inside_brackets_) {
    if (buffer_.empty()) return false;
    if (!parse_host_into_url(false)) return false;
    state_ = State::kPort;
  } else if (ends_authority()) {
    --pointer_;
    // The terminator is rewound for the path-start state; only special schemes reject an empty
    // host.
    if (special_ && buffer_.empty()) return false;
    if (!parse_host_into_url(false)) return false;
    state_ = State::kPathStart;
  } else if (c_ == '[' || c_ == ']') {
    // '[' sets and ']' clears the flag, so colons in "[::1]:8080" stay in the host and only the
    // last one starts the port.
    inside_brackets_ = c_ == '[';
    buffer_.push_back(static_cast<char>(c_));
  } else {
    const std::size_t before = buffer_.size();
    append_plain_run(buffer_, [](unsigned char b) {
      return b != ':' && b != '[' && b != ']' && b != '/' && b != '\\' && b != '?' && b != '#';
    });
    if (buffer_.size() == before) buffer_.push_back(static_cast<char>(c_));
  }
  return true;
}

bool Parser::port_state() {
  if (detail::is_ascii_digit(c_)) {
    buffer_.push_back(static_cast<char>(c_));
    return true;
  }
  if (!ends_authority()) return false;
  if (!buffer_.empty()) {
    unsigned long port = 0;
    for (char digit : buffer_) {
      port = port * 10 + static_cast<unsigned long>(digit - '0');
      // Checked after every digit, so long digit strings fail without overflow: "65536" fails,
      // while "0080" gives 80.
      if (port > 65535) return false;
    }
    const auto number = static_cast<std::uint16_t>(port);
    if (detail::default_port(url_.scheme) == number) {
      url_.port.reset();
    } else {
      url_.port = number;
    }
    buffer_.clear();
  }
  state_ = State::kPathStart;
  --pointer_;
  return true;
}

void Parser::file_state() {
  set_scheme("file");
  // Set first; the branches below may replace it with the base's host.
  url_.host = std::string();
  if (c_ == '/' || c_ == '\\') {
    state_ = State::kFileSlash;
    return;
  }
  if (base_ != nullptr && base_->scheme == "file") {
    url_.host = base_->host;
    url_.path = base_->path;
    url_.query = base_->query;
    if (c_ == '?') {
      start_query();
      return;
    }
    if (c_ == '#') {
      start_fragment();
      return;
    }
    if (c_ != kEof) {
      url_.query.reset();
      // A drive letter in the input restarts the path; otherwise the last base segment is dropped
      // as in relative resolution: base "/C:/a/b" with "c" gives "/C:/a/c", and "D:/x" gives
      // "/D:/x".
      if (!starts_with_windows_drive_letter(from_pointer())) {
        shorten_path();
      } else {
        url_.path.clear();
      }
      state_ = State::kPath;
      --pointer_;
    }
    return;
  }
  state_ = State::kPath;
  --pointer_;
}

bool Parser::file_host_state() {
  if (c_ == kEof || c_ == '/' || c_ == '\\' || c_ == '?' || c_ == '#') {
    --pointer_;
    if (is_windows_drive_letter(buffer_)) {
      // The buffer is kept and becomes the first path segment.
      state_ = State::kPath;
    } else if (buffer_.empty()) {
      url_.host = std::string();
      state_ = State::kPathStart;
    } else {
      if (!parse_host_into_url(true)) return false;
      state_ = State::kPathStart;
    }
  } else {
    buffer_.push_back(static_cast<char>(c_));
  }
  return true;
}

void Parser::path_state() {
  // At a segment end ".." removes the previous segment and "." is dropped; at the end of the path
  // either one leaves a trailing empty segment: "/a/b/.." gives "/a/", "/a/." gives "/a/".
  const bool slash = is_slash();
  if (c_ == kEof || slash || c_ == '?' || c_ == '#') {
    if (is_double_dot_segment(buffer_)) {
      shorten_path();
      if (!slash) append_segment("");
    } else if (is_single_dot_segment(buffer_) && !slash) {
      append_segment("");
    } else if (!is_single_dot_segment(buffer_)) {
      if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
        buffer_[1] = ':';
      }
      append_segment(buffer_);
    }
    buffer_.clear();
    if (c_ == '?') start_query();
    if (c_ == '#') start_fragment();
    return;
  }
  const std::size_t before = buffer_.size();
  const bool backslash_ends = special_;
  // The run stops at bytes that end the segment or need encoding; such a byte at c is encoded
  // alone below.
  append_plain_run(buffer_, [backslash_ends](unsigned char b) {
    return b != '/' && b != '?' && b != '#' && !(backslash_ends && b == '\\') &&
           !detail::in_encode_set(b, EncodeSet::kPath);
  });
  if (buffer_.size() == before) {
    append_encoded(buffer_, static_cast<unsigned char>(c_), EncodeSet::kPath);
  }
}

// Only C0 controls are encoded in an opaque path; spaces get their own branch because of the
// trailing-space rule above.
void Parser::opaque_path_state() {
  if (c_ == '?') {
    start_query();
  } else if (c_ == '#') {
    start_fragment();
  } else if (c_ == ' ') {
    // A space right before the query or fragment is encoded so that the
    // path can never end in a space that a later serialization would lose.
    const std::string_view rest = remaining();
    if (rest.starts_with('?') || rest.starts_with('#')) {
      url_.path += "%20";
    } else {
      url_.path.push_back(' ');
    }
  } else if (c_ != kEof) {
    const std::size_t before = url_.path.size();
    append_plain_run(url_.path, [](unsigned char b) {
      return b != '?' && b != '#' && b != ' ' && !detail::in_encode_set(b, EncodeSet::kC0Control);
    });
    if (url_.path.size() == before) {
      append_encoded(url_.path, static_cast<unsigned char>(c_), EncodeSet::kC0Control);
    }
  }
}

}  // namespace

namespace detail {

// prepared owns any rewritten text the parser views, so it has to outlive parser.run(); both live
// in this frame.
std::optional<Url> parse_with_state_machine(std::string_view input, const Url* base) {
  const PreparedInput prepared(input);
  Parser parser(prepared.text(), base != nullptr ? &base->record() : nullptr);
  return parser.run();
}

}  // namespace detail

std::optional<Url> parse(std::string_view input, const Url* base) {
  // Built in place in the returned object: a record is costly to move.
  std::optional<Url> url = detail::parse_simple_url(input);
  // parse_simple_url is given no base, and the state machine, which takes the base, runs only when
  // it returns nullopt.
  if (!url) url = detail::parse_with_state_machine(input, base);
  return url;
}

}  // namespace velunor::url
