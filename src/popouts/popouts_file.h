#pragma once

// "popouts.json": the list in an indented form that stays the same byte for
// byte, and the strict reading of it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "popouts/popouts.h"

namespace velunor::popouts {

inline constexpr std::string_view kPopoutsFileName = "popouts.json";

std::string format_popouts(const std::vector<Popout>& records);
// Nothing when the text is not an array of objects that each carry "label"
// and "path" exactly once, as strings. Other keys are ignored.
std::optional<std::vector<Popout>> parse_popouts(std::string_view text);

}  // namespace velunor::popouts
