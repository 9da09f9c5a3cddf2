#pragma once

// What a later start hands to the running instance over the single-instance
// socket: a 4-byte big-endian length, then a JSON object
// {"args": [...], "cwd": "...", "token": "..."} of at most kMaxHandOverBody
// bytes; "token" may be missing. The running instance answers with one byte:
// kHandOverConfirmed once the start's arguments have been dealt with, or
// kHandOverRefused when it is ending; a message it cannot read gets no answer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::host::qt {

struct HandOver {
  std::vector<std::string> arguments;  // the program path first
  std::string working_directory;
  // The launching desktop's activation token (DESKTOP_STARTUP_ID on X11,
  // XDG_ACTIVATION_TOKEN under Wayland), empty without one: it lets the
  // running instance take the foreground on desktops that prevent focus
  // stealing.
  std::string activation_token;
  bool operator==(const HandOver&) const = default;
};

inline constexpr std::size_t kHandOverHeaderSize = 4;
inline constexpr std::uint32_t kMaxHandOverBody = 1024 * 1024;
inline constexpr char kHandOverConfirmed = '\x06';
inline constexpr char kHandOverRefused = '\x15';

// Header and body. Arguments after the program path that are not UTF-8 text
// are left out; other text that is not UTF-8 is sent with U+FFFD in place.
std::string encode_hand_over(const HandOver& hand_over);
// The body length the header announces, or nothing when it is 0 or too long.
std::optional<std::uint32_t> hand_over_body_length(std::string_view header);
// Nothing when the body is not such an object.
std::optional<HandOver> decode_hand_over(std::string_view body);

}  // namespace velunor::host::qt
