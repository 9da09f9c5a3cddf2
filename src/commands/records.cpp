#include "commands/records.h"

#include <array>
#include <limits>
#include <variant>

namespace velunor::commands {
namespace {

// Every record field is a text, required or optional.
template <typename Record>
using FieldMember = std::variant<std::string Record::*, std::optional<std::string> Record::*>;

template <typename Record>
struct FieldSpec {
  std::string_view key;
  FieldMember<Record> member;
};

// Reads the record under `key` field by field, in the order given; the first
// failing field rejects the record.
template <typename Record, std::size_t N>
Result<Record> read_record(const ArgumentReader& args, std::string_view key,
                           const std::array<FieldSpec<Record>, N>& specs) {
  auto record = args.record(key);
  if (!record) return make_error(record.error());
  Record result;
  FieldReader fields(*record);
  for (const FieldSpec<Record>& spec : specs) {
    std::visit([&](auto member) { fields.read(spec.key, result.*member); }, spec.member);
  }
  if (auto status = fields.status(); !status) return make_error(status.error());
  return result;
}

constexpr std::array<FieldSpec<CallReport>, 5> kCallReportFields = {{
    {"callId", &CallReport::call_id},
    {"state", &CallReport::state},
    {"fromNumber", &CallReport::from_number},
    {"callerName", &CallReport::caller_name},
    {"lineLabel", &CallReport::line_label},
}};

constexpr std::array<FieldSpec<Notice>, 6> kNoticeFields = {{
    {"id", &Notice::id},
    {"category", &Notice::category},
    {"title", &Notice::title},
    {"text", &Notice::text},
    {"href", &Notice::href},
    {"whatsappConversationId", &Notice::whatsapp_conversation_id},
}};

constexpr std::array<FieldSpec<ToastAction>, 6> kToastActionFields = {{
    {"action", &ToastAction::action},
    {"id", &ToastAction::id},
    {"callId", &ToastAction::call_id},
    {"href", &ToastAction::href},
    {"conversationId", &ToastAction::conversation_id},
    {"text", &ToastAction::text},
}};

}  // namespace

Result<CallReport> read_call_report(const ArgumentReader& args, std::string_view key) {
  return read_record(args, key, kCallReportFields);
}

Result<Notice> read_notice(const ArgumentReader& args, std::string_view key) {
  return read_record(args, key, kNoticeFields);
}

Result<ToastAction> read_toast_action(const ArgumentReader& args, std::string_view key) {
  return read_record(args, key, kToastActionFields);
}

Result<std::uint32_t> read_badge_count(const ArgumentReader& args) {
  auto count = args.integer("count", 0, std::numeric_limits<std::uint32_t>::max());
  if (!count) return make_error(count.error());
  return static_cast<std::uint32_t>(*count);
}

}  // namespace velunor::commands
