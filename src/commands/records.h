#pragma once

// The argument records the pages send, and the readers that validate them
// field by field.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/arguments.h"
#include "common/result.h"

namespace velunor::commands {

// The portal's report about one telephone call.
struct CallReport {
  std::string call_id;
  std::string state;  // only "ringing" shows a card
  std::optional<std::string> from_number;
  std::optional<std::string> caller_name;
  std::optional<std::string> line_label;
  bool operator==(const CallReport&) const = default;
};

// A message notice from the portal.
struct Notice {
  std::string id;
  std::optional<std::string> category;
  std::string title;
  std::optional<std::string> text;
  std::optional<std::string> href;
  std::optional<std::string> whatsapp_conversation_id;  // makes the card a reply card
  bool operator==(const Notice&) const = default;
};

// What the user did on a card of the notification page.
struct ToastAction {
  std::string action;
  std::string id;
  std::optional<std::string> call_id;
  std::optional<std::string> href;
  std::optional<std::string> conversation_id;
  std::optional<std::string> text;
  bool operator==(const ToastAction&) const = default;
};

// Records are JSON objects; an array in field order is not accepted.
Result<CallReport> read_call_report(const ArgumentReader& args, std::string_view key);
Result<Notice> read_notice(const ArgumentReader& args, std::string_view key);
Result<ToastAction> read_toast_action(const ArgumentReader& args, std::string_view key);

// The unread count: an integer from 0 to 4294967295 under "count".
Result<std::uint32_t> read_badge_count(const ArgumentReader& args);

}  // namespace velunor::commands
