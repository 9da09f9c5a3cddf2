#pragma once

// The one command handler: matches a command name, reads the arguments the
// command declares and runs the owning behaviour.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app_handle.h"
#include "common/result.h"

namespace velunor::commands {

struct CallingView {
  std::string view_label;
  std::string window_label;
  std::string document = {};  // the calling document's identity; empty when unknown
};

struct CommandCall {
  std::string name;
  nlohmann::json args;  // the page's argument object
  CallingView caller;
};

// Called exactly once per call, possibly later and from a task thread.
using CommandReply = std::function<void(Result<nlohmann::json> answer)>;

void handle_command(app::AppHandle app, CommandCall call, CommandReply reply);

}  // namespace velunor::commands
