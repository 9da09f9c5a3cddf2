#pragma once

// The origin of an address as the engine reads it, for decisions about who
// asks for something.

#include <optional>
#include <string>
#include <string_view>

namespace velunor::host {

// "scheme://host[:port]" (blob: addresses give their creator's), or nothing
// for an address that is not one or has an opaque origin (data:, file:).
std::optional<std::string> origin_of(std::string_view address);

}  // namespace velunor::host
