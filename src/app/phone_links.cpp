#include "app/phone_links.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "bridge/page_bridge.h"
#include "common/unicode.h"
#include "shell/window_shell.h"

namespace velunor::app {
namespace {

constexpr std::array<std::string_view, 2> kPhoneLinkPrefixes = {"tel:", "callto:"};

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

bool is_continuation_byte(char c) {
  return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80;
}

bool is_char_boundary(std::string_view text, std::size_t at) {
  return at >= text.size() || !is_continuation_byte(text[at]);
}

// Reads two characters as an unsigned hexadecimal byte the way a standard
// number parse does: digits of either case, or "+" and one digit.
std::optional<std::uint8_t> hex_byte(std::string_view two) {
  std::string_view digits = two;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.starts_with('+') || digits.starts_with('-')) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc() || end != digits.data() + digits.size() || value > 0xFF) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

// A "%" that is not followed by a readable byte stays literal.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '%' && at + 2 < text.size() && is_char_boundary(text, at + 1) &&
        is_char_boundary(text, at + 3)) {
      if (auto byte = hex_byte(text.substr(at + 1, 2))) {
        bytes += static_cast<char>(*byte);
        at += 3;
        continue;
      }
    }
    bytes += text[at++];
  }
  return bytes;
}

// Length of the longest start of `bytes` at `at` that is a well-formed
// UTF-8 sequence or a prefix of one (at least 1), and whether it is whole.
struct Sequence {
  std::size_t length;
  bool complete;
};

Sequence utf8_sequence_at(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return {1, true};
  std::size_t needed = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  std::size_t length = 1;
  while (length < needed && at + length < bytes.size()) {
    const std::uint8_t next = byte(at + length);
    if (next < low || next > high) break;
    low = 0x80;
    high = 0xBF;
    ++length;
  }
  return {length, length == needed};
}

// Each ill-formed sequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Sequence sequence = utf8_sequence_at(bytes, at);
    if (sequence.complete) {
      text += bytes.substr(at, sequence.length);
    } else {
      text += kReplacement;
    }
    at += sequence.length;
  }
  return text;
}

std::optional<std::string> number_in_link(std::string_view link_rest) {
  const std::string text = utf8_lossy(percent_decode(link_rest));
  std::string_view body = text;
  while (body.starts_with('/')) body.remove_prefix(1);
  body = body.substr(0, body.find(';'));
  std::string number;
  for (char c : body) {
    if ((c >= '0' && c <= '9') || c == '+') number += c;
  }
  if (number.empty()) return std::nullopt;
  return number;
}

std::optional<std::string_view> phone_link_rest(std::string_view argument) {
  const std::string lowered = ascii_lower(argument);
  for (std::string_view prefix : kPhoneLinkPrefixes) {
    if (std::string_view(lowered).starts_with(prefix)) return argument.substr(prefix.size());
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> phone_number_from_args(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) return std::nullopt;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    // An argument that is not text cannot hold a link.
    if (!unicode::is_valid_utf8(arguments[i])) continue;
    const auto rest = phone_link_rest(arguments[i]);
    if (!rest) continue;
    if (auto number = number_in_link(*rest)) return number;
  }
  return std::nullopt;
}

void dial_from_args(AppHandle app, const std::vector<std::string>& arguments) {
  auto number = phone_number_from_args(arguments);
  if (!number) return;
  show_main_window(app);
  bridge::emit_desktop_event(app, {{"type", "dial"}, {"number", std::move(*number)}});
}

bool quit_requested(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin() + std::min<std::size_t>(1, arguments.size()), arguments.end(),
                   "--quit") != arguments.end();
}

void on_second_instance(AppHandle app, const std::vector<std::string>& arguments,
                        const std::string& /*working_directory*/) {
  if (quit_requested(arguments)) {
    app.host.exit(0);
  } else if (phone_number_from_args(arguments)) {
    dial_from_args(app, arguments);
  } else {
    show_main_window(app);
  }
}

void show_main_window(AppHandle app) {
  if (!app.host.has_window(shell::kMainWindow)) return;
  bring_to_front(app.host, shell::kMainWindow);
}

void bring_to_front(host::Host& host, std::string_view window) {
  (void)host.unminimize(window);
  (void)host.show(window);
  (void)host.set_focus(window);
}

}  // namespace velunor::app
