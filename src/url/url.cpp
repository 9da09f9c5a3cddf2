/*
 * Turns a parsed URL record into the component strings of the URL API and compares origins.
 * tuple_origin reduces a record to a scheme, host and port for http, https, ws, wss and ftp, and
 * for blob by parsing the blob's path as a URL. Every other scheme yields no tuple, so origin()
 * answers "null" and same_origin is false. The getters read record fields directly, and host(),
 * href() and origin() share the decimal port writer.
 */
#include "url/url.h"

#include "url/scheme.h"

namespace velunor::url {
namespace {

// The scheme, serialized host and port that identify a non-opaque origin; host is "" when the
// record has none.
struct TupleOrigin {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
};

std::optional<TupleOrigin> tuple_origin(const Url::Record& record) {
  const std::string& scheme = record.scheme;
  if (scheme == "blob") {
    const auto path_url = parse(record.path);
    if (path_url && (path_url->scheme() == "http" || path_url->scheme() == "https")) {
      return tuple_origin(path_url->record());
    }
    return std::nullopt;
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
      scheme == "ftp") {
    return TupleOrigin{scheme, record.host.value_or(""), record.port};
  }
  // file: and every other scheme get an opaque origin.
  return std::nullopt;
}

}  // namespace

namespace {

// Writes the port in decimal without leading zeros: least significant digit first into digits,
// then appended in reverse. Five slots suffice because 65535 is the largest uint16 value. Example:
// 8080 fills '0','8','0','8' and appends "8080"; zero still writes "0" because the loop body runs
// once.
void append_port(std::string& out, std::uint16_t port) {
  char digits[5];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + port % 10);
    port = static_cast<std::uint16_t>(port / 10);
  } while (port != 0);
  while (count > 0) out.push_back(digits[--count]);
}

// prefix + text, or "" when text is absent or empty (search and hash).
std::string prefixed_unless_empty(char prefix, const std::optional<std::string>& text) {
  if (!text || text->empty()) return {};
  std::string out;
  out.reserve(text->size() + 1);
  out.push_back(prefix);
  out += *text;
  return out;
}

// Precondition: record.host holds a value, since it is dereferenced unchecked; host() checks first
// and href() calls this only inside its host branch.
void append_host(std::string& out, const Url::Record& record) {
  out += *record.host;
  if (record.port) {
    out.push_back(':');
    append_port(out, *record.port);
  }
}

}  // namespace

std::string Url::href() const {
  const Record& r = record_;
  // Only a capacity estimate; 16 covers the fixed separators and a port of up to five digits, and
  // a low guess costs just a reallocation.
  std::size_t size = r.scheme.size() + r.path.size() + 16;
  if (r.host) size += r.host->size() + r.username.size() + r.password.size();
  if (r.query) size += r.query->size();
  if (r.fragment) size += r.fragment->size();
  std::string out;
  out.reserve(size);
  out += r.scheme;
  out.push_back(':');
  if (r.host) {
    out += "//";
    // Userinfo is written only when either part is non-empty; a username with an empty password
    // gives "user@" with no colon.
    if (!r.username.empty() || !r.password.empty()) {
      out += r.username;
      if (!r.password.empty()) {
        out.push_back(':');
        out += r.password;
      }
      out.push_back('@');
    }
    append_host(out, r);
  } else if (!r.has_opaque_path && r.path.starts_with("//")) {
    // Keeps a path whose first segment is empty from reading as a host.
    out += "/.";
  }
  out += r.path;
  if (r.query) {
    out.push_back('?');
    out += *r.query;
  }
  if (r.fragment) {
    out.push_back('#');
    out += *r.fragment;
  }
  return out;
}

std::string Url::origin() const {
  const auto tuple = tuple_origin(record_);
  if (!tuple) return "null";
  std::string out = tuple->scheme;
  out += "://";
  out += tuple->host;
  if (tuple->port) {
    out.push_back(':');
    append_port(out, *tuple->port);
  }
  return out;
}

std::string Url::protocol() const {
  std::string out = record_.scheme;
  out.push_back(':');
  return out;
}
std::string Url::username() const {
  return record_.username;
}
std::string Url::password() const {
  return record_.password;
}

std::string Url::host() const {
  std::string out;
  if (record_.host) append_host(out, record_);
  return out;
}

// Unlike host(), never includes the port.
std::string Url::hostname() const {
  return record_.host.value_or("");
}

std::string Url::port() const {
  std::string out;
  if (record_.port) append_port(out, *record_.port);
  return out;
}

std::string Url::pathname() const {
  return record_.path;
}

std::string Url::search() const {
  return prefixed_unless_empty('?', record_.query);
}

std::string Url::hash() const {
  return prefixed_unless_empty('#', record_.fragment);
}

const std::string& Url::scheme() const {
  return record_.scheme;
}
bool Url::has_host() const {
  return record_.host.has_value();
}
std::optional<std::uint16_t> Url::port_number() const {
  return record_.port;
}
bool Url::is_special() const {
  return detail::is_special_scheme(record_.scheme);
}

// Opaque origins are never equal, even when a URL is compared with itself, because a missing tuple
// on either side returns false.
bool Url::same_origin(const Url& other) const {
  const auto mine = tuple_origin(record_);
  const auto theirs = tuple_origin(other.record_);
  if (!mine || !theirs) return false;
  return mine->scheme == theirs->scheme && mine->host == theirs->host && mine->port == theirs->port;
}

}  // namespace velunor::url
