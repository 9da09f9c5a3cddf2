#pragma once

// WHATWG URL Standard: the basic URL parser, the serializer and the
// component getters. Policy code must read every address exactly as the
// web engine does, so nothing here is "close enough".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velunor::url {

class Url {
 public:
  // Component values as the standard's URL API getters give them.
  std::string href() const;
  std::string origin() const;    // ASCII serialization, "null" for opaque origins
  std::string protocol() const;  // scheme followed by ":"
  std::string username() const;
  std::string password() const;
  std::string host() const;      // host[:port], "" without a host
  std::string hostname() const;  // serialized host, IPv6 with brackets
  std::string port() const;      // "" when null
  std::string pathname() const;
  std::string search() const;  // "" or "?" + query (empty query gives "")
  std::string hash() const;    // "" or "#" + fragment (empty fragment gives "")

  // Raw record fields for policy code.
  const std::string& scheme() const;  // lower case, no ":"
  bool has_host() const;
  std::optional<std::uint16_t> port_number() const;
  bool is_special() const;

  // Same origin per the standard (tuple origins compared field by field;
  // opaque origins are never the same as another URL's).
  bool same_origin(const Url& other) const;

  // The URL record the parser builds. The path is kept serialized: each
  // segment preceded by "/", or the opaque path as is.
  struct Record {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;  // serialized host
    std::optional<std::uint16_t> port;
    std::string path;
    bool has_opaque_path = false;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
  };
  explicit Url(Record record) : record_(std::move(record)) {}

  const Record& record() const { return record_; }

 private:
  Record record_;
};

// Basic URL parser without state override. Returns nullopt on failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

}  // namespace velunor::url
