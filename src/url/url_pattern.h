#pragma once

// WHATWG URL Pattern Standard: constructor-string parsing and test().

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "url/url.h"

namespace velunor::url {

class UrlPattern {
 public:
  // Parses a constructor string, optionally against a base URL text.
  // An invalid pattern is an error value, never a crash.
  static Result<UrlPattern> parse(std::string_view constructor_string,
                                  std::optional<std::string_view> base_url = std::nullopt);

  bool test(const Url& input) const;
  bool test(std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;

  UrlPattern(UrlPattern&&) noexcept;
  UrlPattern& operator=(UrlPattern&&) noexcept;
  ~UrlPattern();

  struct Impl;

 private:
  explicit UrlPattern(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velunor::url
