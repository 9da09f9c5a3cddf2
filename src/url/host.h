#pragma once

// Host parsing and serialization: domains, IPv4 (every numeric form),
// IPv6 and opaque hosts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velunor::url::detail {

using Ipv6Address = std::array<std::uint16_t, 8>;

// Host parser; returns the serialized host or nullopt on failure. input
// must be valid UTF-8.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

// The host parser's last steps for a domain already mapped to ASCII, in
// place: a domain that ends in a number must be an IPv4 address, and is
// replaced by its serialization. False on failure.
bool finish_ascii_domain(std::string& domain);

std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::optional<Ipv6Address> parse_ipv6(std::string_view input);
bool ends_in_a_number(std::string_view input);

std::string serialize_ipv4(std::uint32_t address);
std::string serialize_ipv6(const Ipv6Address& address);  // without brackets

}  // namespace velunor::url::detail
