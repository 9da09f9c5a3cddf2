#pragma once

// The two ways the basic URL parser reads an input. parse() in url.h tries
// the simple-shape reader first; these are exposed so that tests and the
// fuzz target can hold the two against each other.

#include <optional>
#include <string_view>

#include "url/url.h"

namespace velunor::url::detail {

// The standard's state machine; reads every input.
std::optional<Url> parse_with_state_machine(std::string_view input, const Url* base);

// Reads only the common absolute shapes, in printable ASCII without
// backslashes or spaces:
// - "scheme://host[:port][/path][?query][#fragment]" of a special scheme
//   other than file, with a host of letters, digits, '-', '.' and '_' and no
//   "xn--" label, no user-info and no dot segments;
// - "scheme:opaque-path[?query][#fragment]" of any other scheme.
// It gives the record the state machine would give; nullopt means "not
// these shapes", never failure, and the caller then runs the state machine.
// The base never matters for these shapes.
std::optional<Url> parse_simple_url(std::string_view input);

// Field-by-field equality of two records, for holding the two readers
// against each other.
bool same_record(const Url::Record& a, const Url::Record& b);

}  // namespace velunor::url::detail
