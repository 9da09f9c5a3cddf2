#pragma once

// The commands the handler knows. A command enters the table when its
// behaviour exists; until then its name is answered as not found.

#include <string_view>
#include <vector>

#include "commands/commands.h"

namespace velunor::commands {

// Reads the arguments, runs the behaviour and replies exactly once.
using CommandBody = void (*)(app::AppHandle app, const CommandCall& call, CommandReply reply);

// The body registered under exactly this name (case-sensitive), or nullptr.
CommandBody find_command(std::string_view name);

// The registered names, in table order.
std::vector<std::string_view> command_names();

inline Result<nlohmann::json> null_answer() {
  return nlohmann::json(nullptr);
}

}  // namespace velunor::commands
