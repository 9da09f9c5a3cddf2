#include "commands/arguments.h"

#include <utility>

namespace velunor::commands {
namespace {

const nlohmann::json& empty_object() {
  static const nlohmann::json empty = nlohmann::json::object();
  return empty;
}

}  // namespace

ArgumentReader::ArgumentReader(std::string_view command, const nlohmann::json& arguments)
    : ArgumentReader(std::string(command), "", arguments) {}

ArgumentReader::ArgumentReader(std::string command, std::string key_prefix,
                               const nlohmann::json& object)
    : command_(std::move(command)),
      key_prefix_(std::move(key_prefix)),
      object_(object.is_object() ? &object : &empty_object()) {}

const nlohmann::json* ArgumentReader::find(std::string_view key) const {
  auto found = object_->find(key);
  if (found == object_->end() || found->is_null()) return nullptr;
  return &*found;
}

Error ArgumentReader::invalid(std::string_view key, std::string_view reason) const {
  return make_error("invalid args `" + key_prefix_ + std::string(key) + "` for command `" +
                    command_ + "`: " + std::string(reason));
}

Result<std::string> ArgumentReader::string(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return invalid(key, "missing required key");
  if (!value->is_string()) return invalid(key, "expected a string");
  return value->get<std::string>();
}

Result<std::optional<std::string>> ArgumentReader::optional_string(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return std::optional<std::string>();
  if (!value->is_string()) return invalid(key, "expected a string");
  return std::optional<std::string>(value->get<std::string>());
}

Result<bool> ArgumentReader::boolean(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return invalid(key, "missing required key");
  if (!value->is_boolean()) return invalid(key, "expected a boolean");
  return value->get<bool>();
}

Result<double> ArgumentReader::number(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return invalid(key, "missing required key");
  if (!value->is_number()) return invalid(key, "expected a number");
  return value->get<double>();
}

Result<std::int64_t> ArgumentReader::integer(std::string_view key, std::int64_t min,
                                             std::int64_t max) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return invalid(key, "missing required key");
  const Error out_of_range = invalid(
      key, "expected an integer from " + std::to_string(min) + " to " + std::to_string(max));
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(max)) return out_of_range;
    const auto in_range = static_cast<std::int64_t>(number);
    if (in_range < min) return out_of_range;
    return in_range;
  }
  if (value->is_number_integer()) {
    const auto number = value->get<std::int64_t>();
    if (number < min || number > max) return out_of_range;
    return number;
  }
  return out_of_range;
}

Result<ArgumentReader> ArgumentReader::record(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) return invalid(key, "missing required key");
  if (!value->is_object()) return invalid(key, "expected an object");
  return ArgumentReader(command_, key_prefix_ + std::string(key) + ".", *value);
}

template <typename T, typename Read>
void FieldReader::read_with(T& field, Read&& read_value) {
  if (failure_) return;
  auto value = std::forward<Read>(read_value)();
  if (value) {
    field = std::move(value).value();
  } else {
    failure_ = make_error(value.error());
  }
}

void FieldReader::read(std::string_view key, std::string& field) {
  read_with(field, [&] { return record_.string(key); });
}

void FieldReader::read(std::string_view key, std::optional<std::string>& field) {
  read_with(field, [&] { return record_.optional_string(key); });
}

void FieldReader::read(std::string_view key, bool& field) {
  read_with(field, [&] { return record_.boolean(key); });
}

void FieldReader::read(std::string_view key, double& field) {
  read_with(field, [&] { return record_.number(key); });
}

Status FieldReader::status() const {
  if (failure_) return *failure_;
  return {};
}

}  // namespace velunor::commands
