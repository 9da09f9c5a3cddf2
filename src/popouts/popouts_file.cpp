#include "popouts/popouts_file.h"

#include <nlohmann/json.hpp>
#include <set>

namespace velunor::popouts {

std::string format_popouts(const std::vector<Popout>& records) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Popout& record : records) {
    nlohmann::ordered_json object;
    object["label"] = record.label;
    object["path"] = record.path;
    list.push_back(std::move(object));
  }
  // Characters go out as they are; JSON escapes only what it must.
  return list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<Popout>> parse_popouts(std::string_view text) {
  // The parsed value keeps only the last of repeated keys, so repeats are
  // caught while parsing: one key set per open object, records at depth 1.
  std::vector<std::set<std::string>> open_objects;
  bool repeated = false;
  const auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) open_objects.emplace_back();
    if (event == Event::object_end && !open_objects.empty()) open_objects.pop_back();
    if (event == Event::key && open_objects.size() == 1 && parsed.is_string() &&
        !open_objects.back().insert(parsed.get<std::string>()).second) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (key == "label" || key == "path") repeated = true;
    }
    return true;
  };
  const nlohmann::json value = nlohmann::json::parse(text, watch, /*allow_exceptions=*/false);
  if (repeated || value.is_discarded() || !value.is_array()) return std::nullopt;

  std::vector<Popout> records;
  for (const nlohmann::json& object : value) {
    if (!object.is_object()) return std::nullopt;
    const auto label = object.find("label");
    const auto path = object.find("path");
    if (label == object.end() || path == object.end() || !label->is_string() ||
        !path->is_string()) {
      return std::nullopt;
    }
    records.push_back({label->get<std::string>(), path->get<std::string>()});
  }
  return records;
}

}  // namespace velunor::popouts
