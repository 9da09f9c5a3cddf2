#include "host/qt/hand_over_message.h"

#include <nlohmann/json.hpp>

#include "common/unicode.h"

namespace velunor::host::qt {

std::string encode_hand_over(const HandOver& hand_over) {
  nlohmann::json arguments = nlohmann::json::array();
  for (std::size_t i = 0; i < hand_over.arguments.size(); ++i) {
    const std::string& argument = hand_over.arguments[i];
    if (i > 0 && !unicode::is_valid_utf8(argument)) continue;
    arguments.push_back(argument);
  }
  nlohmann::json message = {{"args", std::move(arguments)}, {"cwd", hand_over.working_directory}};
  if (!hand_over.activation_token.empty()) message["token"] = hand_over.activation_token;
  const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const auto length = static_cast<std::uint32_t>(body.size());
  std::string encoded;
  encoded.reserve(kHandOverHeaderSize + body.size());
  for (int shift = 24; shift >= 0; shift -= 8) {
    encoded += static_cast<char>((length >> shift) & 0xFF);
  }
  return encoded + body;
}

std::optional<std::uint32_t> hand_over_body_length(std::string_view header) {
  if (header.size() != kHandOverHeaderSize) return std::nullopt;
  std::uint32_t length = 0;
  for (char byte : header) length = (length << 8) | static_cast<std::uint8_t>(byte);
  if (length == 0 || length > kMaxHandOverBody) return std::nullopt;
  return length;
}

std::optional<HandOver> decode_hand_over(std::string_view body) {
  const nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  const auto arguments = message.find("args");
  const auto working_directory = message.find("cwd");
  if (arguments == message.end() || !arguments->is_array() || working_directory == message.end() ||
      !working_directory->is_string()) {
    return std::nullopt;
  }
  HandOver decoded;
  decoded.working_directory = working_directory->get<std::string>();
  if (const auto token = message.find("token"); token != message.end()) {
    if (!token->is_string()) return std::nullopt;
    decoded.activation_token = token->get<std::string>();
  }
  for (const nlohmann::json& argument : *arguments) {
    if (!argument.is_string()) return std::nullopt;
    decoded.arguments.push_back(argument.get<std::string>());
  }
  return decoded;
}

}  // namespace velunor::host::qt
