#pragma once

// Reads a command's arguments by key and JSON type. A key that is absent and
// a key given as null are the same; keys nobody asks for are ignored. Every
// failure names the command and the key, e.g.
//   invalid args `call.state` for command `desktop_call`: missing required key

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace velunor::commands {

class ArgumentReader {
 public:
  // Arguments that are not a JSON object read as an empty object. The reader
  // refers to `arguments`, which must outlive it.
  ArgumentReader(std::string_view command, const nlohmann::json& arguments);

  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<double> number(std::string_view key) const;
  // A JSON integer from `min` to `max`; a number written with a fraction or
  // an exponent is not an integer, even when its value is whole.
  Result<std::int64_t> integer(std::string_view key, std::int64_t min, std::int64_t max) const;
  // A JSON object, read field by field; its keys are named "key.field".
  Result<ArgumentReader> record(std::string_view key) const;

 private:
  ArgumentReader(std::string command, std::string key_prefix, const nlohmann::json& object);
  // The value under `key`, or nullptr when it is absent or null.
  const nlohmann::json* find(std::string_view key) const;
  Error invalid(std::string_view key, std::string_view reason) const;

  std::string command_;
  std::string key_prefix_;
  const nlohmann::json* object_;
};

// Reads the fields of a record one after the other and keeps the first
// failure, so that a record reader lists its fields in table order.
class FieldReader {
 public:
  explicit FieldReader(const ArgumentReader& record) : record_(record) {}

  void read(std::string_view key, std::string& field);
  void read(std::string_view key, std::optional<std::string>& field);
  void read(std::string_view key, bool& field);
  void read(std::string_view key, double& field);

  // Success, or the first failure.
  Status status() const;

 private:
  template <typename T, typename Read>
  void read_with(T& field, Read&& read_value);

  const ArgumentReader& record_;
  std::optional<Error> failure_;
};

}  // namespace velunor::commands
