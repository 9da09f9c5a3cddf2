#include "host/window_state_file.h"

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/atomic_file.h"

namespace velunor::host {
namespace {

using nlohmann::json;

template <typename Integer>
bool read_integer(const json& entry, const char* key, Integer& out) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_integer()) return false;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<Integer>::max())) return false;
    out = static_cast<Integer>(value);
    return true;
  }
  const auto value = it->get<std::int64_t>();
  if (value < static_cast<std::int64_t>(std::numeric_limits<Integer>::min()) ||
      value > static_cast<std::int64_t>(std::numeric_limits<Integer>::max())) {
    return false;
  }
  out = static_cast<Integer>(value);
  return true;
}

bool read_flag(const json& entry, const char* key, bool& out) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

}  // namespace

SavedWindowStates parse_window_states(std::string_view text) {
  SavedWindowStates states;
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return states;
  for (const auto& [label, entry] : document.items()) {
    if (!entry.is_object()) continue;
    SavedWindowState state;
    const bool complete = read_integer(entry, "x", state.x) && read_integer(entry, "y", state.y) &&
                          read_integer(entry, "width", state.width) &&
                          read_integer(entry, "height", state.height) &&
                          read_flag(entry, "maximized", state.maximized) &&
                          read_flag(entry, "visible", state.visible) &&
                          read_flag(entry, "decorations", state.decorations) &&
                          read_flag(entry, "fullscreen", state.fullscreen);
    if (complete && state.width > 0 && state.height > 0) states.emplace(label, state);
  }
  return states;
}

SavedWindowStates read_window_states(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream content;
  content << in.rdbuf();
  return parse_window_states(content.str());
}

std::string serialize_window_states(const SavedWindowStates& states) {
  json document = json::object();
  for (const auto& [label, state] : states) {
    document[label] = {{"x", state.x},
                       {"y", state.y},
                       {"width", state.width},
                       {"height", state.height},
                       {"maximized", state.maximized},
                       {"visible", state.visible},
                       {"decorations", state.decorations},
                       {"fullscreen", state.fullscreen}};
  }
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

Status write_window_states(const std::filesystem::path& file, const SavedWindowStates& states) {
  return write_file_atomically(file, serialize_window_states(states));
}

}  // namespace velunor::host
