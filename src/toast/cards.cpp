#include "toast/cards.h"

#include <optional>

#include "common/unicode.h"

namespace velunor::toast {
namespace {

nlohmann::ordered_json text_or_null(const std::optional<std::string>& value) {
  if (!value) return nullptr;
  return *value;
}

// Record texts arrive as valid UTF-8 from the JSON reader.
bool is_blank(const std::string& text) {
  return unicode::trim_white_space(text).empty();
}

}  // namespace

std::string call_title(const commands::CallReport& call) {
  if (call.caller_name && !is_blank(*call.caller_name)) return *call.caller_name;
  if (call.from_number && !call.from_number->empty()) return *call.from_number;
  return "Onbekend nummer";
}

nlohmann::ordered_json call_card(const commands::CallReport& call) {
  nlohmann::ordered_json card;
  card["id"] = call_card_id(call.call_id);
  card["kind"] = "call";
  card["callId"] = call.call_id;
  card["title"] = call_title(call);
  card["number"] = call.from_number.value_or("");
  card["line"] = text_or_null(call.line_label);
  return card;
}

nlohmann::ordered_json notice_card(const commands::Notice& notice) {
  nlohmann::ordered_json card;
  card["id"] = notice_card_id(notice.id);
  card["kind"] = notice.whatsapp_conversation_id ? "whatsapp" : "notice";
  card["category"] = text_or_null(notice.category);
  card["title"] = notice.title;
  card["text"] = text_or_null(notice.text);
  card["href"] = text_or_null(notice.href);
  card["conversationId"] = text_or_null(notice.whatsapp_conversation_id);
  return card;
}

}  // namespace velunor::toast
