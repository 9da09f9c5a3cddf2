#pragma once

// Card records: what the notification page draws for a call or a notice.

#include <nlohmann/json.hpp>
#include <string>

#include "commands/records.h"

namespace velunor::toast {

inline std::string call_card_id(const std::string& call_id) {
  return "call:" + call_id;
}
inline std::string notice_card_id(const std::string& notice_id) {
  return "notice:" + notice_id;
}

// The caller's name when it has a visible character, else the number, else
// "Onbekend nummer".
std::string call_title(const commands::CallReport& call);

nlohmann::ordered_json call_card(const commands::CallReport& call);
// A notice with a WhatsApp conversation becomes a reply card.
nlohmann::ordered_json notice_card(const commands::Notice& notice);

}  // namespace velunor::toast
