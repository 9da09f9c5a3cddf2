#include "host/address_origin.h"

#include "url/url.h"

namespace velunor::host {

std::optional<std::string> origin_of(std::string_view address) {
  const auto parsed = url::parse(address);
  if (!parsed) return std::nullopt;
  std::string origin = parsed->origin();
  if (origin == "null") return std::nullopt;
  return origin;
}

}  // namespace velunor::host
