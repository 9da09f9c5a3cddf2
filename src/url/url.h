#pragma once

// WHATWG URL Standard: the basic URL parser, the serializer and the
// component getters. Policy code must read every address exactly as the
// web engine does, so nothing here is "close enough".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::url {

class Url {
 public:
  // Component values as the standard's URL API getters give them.
  std::string href() const;
  std::string origin() const;  // ASCII serialization, "null" for opaque origins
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

  // Implementation detail of the parser; defined in url.cpp.
  struct Record;
  explicit Url(Record record);
  Url(const Url&);
  Url(Url&&) noexcept;
  Url& operator=(const Url&);
  Url& operator=(Url&&) noexcept;
  ~Url();

 private:
  struct Impl;
  Impl* impl_;
};

// Basic URL parser without state override. Returns nullopt on failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

}  // namespace velunor::url
