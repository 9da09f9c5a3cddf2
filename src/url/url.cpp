#include "url/url.h"

#include "url/scheme.h"

namespace velunor::url {
namespace {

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

std::string Url::href() const {
  std::string out = record_.scheme;
  out.push_back(':');
  if (record_.host) {
    out += "//";
    if (!record_.username.empty() || !record_.password.empty()) {
      out += record_.username;
      if (!record_.password.empty()) {
        out.push_back(':');
        out += record_.password;
      }
      out.push_back('@');
    }
    out += host();
  } else if (!record_.has_opaque_path && record_.path.starts_with("//")) {
    // Keeps a path whose first segment is empty from reading as a host.
    out += "/.";
  }
  out += record_.path;
  if (record_.query) {
    out.push_back('?');
    out += *record_.query;
  }
  if (record_.fragment) {
    out.push_back('#');
    out += *record_.fragment;
  }
  return out;
}

std::string Url::origin() const {
  const auto tuple = tuple_origin(record_);
  if (!tuple) return "null";
  std::string out = tuple->scheme + "://" + tuple->host;
  if (tuple->port) out += ":" + std::to_string(*tuple->port);
  return out;
}

std::string Url::protocol() const {
  return record_.scheme + ":";
}
std::string Url::username() const {
  return record_.username;
}
std::string Url::password() const {
  return record_.password;
}

std::string Url::host() const {
  if (!record_.host) return "";
  if (!record_.port) return *record_.host;
  return *record_.host + ":" + std::to_string(*record_.port);
}

std::string Url::hostname() const {
  return record_.host.value_or("");
}

std::string Url::port() const {
  return record_.port ? std::to_string(*record_.port) : std::string();
}

std::string Url::pathname() const {
  return record_.path;
}

std::string Url::search() const {
  if (!record_.query || record_.query->empty()) return "";
  return "?" + *record_.query;
}

std::string Url::hash() const {
  if (!record_.fragment || record_.fragment->empty()) return "";
  return "#" + *record_.fragment;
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

bool Url::same_origin(const Url& other) const {
  const auto mine = tuple_origin(record_);
  const auto theirs = tuple_origin(other.record_);
  if (!mine || !theirs) return false;
  return mine->scheme == theirs->scheme && mine->host == theirs->host && mine->port == theirs->port;
}

}  // namespace velunor::url
