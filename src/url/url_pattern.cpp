#include "url/url_pattern.h"

namespace velunor::url {

struct UrlPattern::Impl {};

Result<UrlPattern> UrlPattern::parse(std::string_view, std::optional<std::string_view>) {
  return make_error("URL patterns are not supported yet");
}

bool UrlPattern::test(const Url&) const {
  return false;
}
bool UrlPattern::test(std::string_view, std::optional<std::string_view>) const {
  return false;
}

UrlPattern::UrlPattern(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::~UrlPattern() = default;

}  // namespace velunor::url
