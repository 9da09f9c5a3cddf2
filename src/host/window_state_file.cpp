#include "host/window_state_file.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "common/atomic_file.h"
#include "common/bounded_json.h"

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

std::optional<double> read_zoom(const json& entry) {
  const auto it = entry.find("zoom");
  if (it == entry.end() || !it->is_number()) return std::nullopt;
  const double zoom = it->get<double>();
  // Also false for NaN.
  if (!(zoom >= kMinZoom && zoom <= kMaxZoom)) return std::nullopt;
  return zoom;
}

bool read_flag(const json& entry, const char* key, bool& out) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// A few windows' states take a few hundred bytes.
constexpr JsonLimits kStateLimits{.max_bytes = 1024 * 1024, .max_depth = 2};

SavedWindowStates from_json(const json& document) {
  SavedWindowStates states;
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
    if (!complete || state.width == 0 || state.height == 0) continue;
    state.zoom = read_zoom(entry);
    states.emplace(label, state);
  }
  return states;
}

// One axis of a window: its start and length.
struct Span {
  std::int64_t start = 0;
  std::int64_t length = 0;
};

std::int64_t overlap(Span a, Span b) {
  return std::max<std::int64_t>(
      0, std::min(a.start + a.length, b.start + b.length) - std::max(a.start, b.start));
}

// The window's span on an axis of the area: no longer than the area, and
// within it when it had to shrink.
Span fit(Span window, Span area) {
  if (window.length <= area.length) return window;
  return {area.start, area.length};
}

Span horizontal(const WindowGeometry& g) {
  return {g.x, g.width};
}
Span vertical(const WindowGeometry& g) {
  return {g.y, g.height};
}

}  // namespace

std::optional<WindowGeometry> fit_to_screens(const SavedWindowState& saved,
                                             std::span<const ScreenArea> screens) {
  if (screens.empty()) return std::nullopt;
  const WindowGeometry window{saved.x, saved.y, saved.width, saved.height};
  const ScreenArea* best = nullptr;
  std::int64_t best_overlap = 0;
  for (const ScreenArea& screen : screens) {
    const std::int64_t shared = overlap(horizontal(window), horizontal(screen.area)) *
                                overlap(vertical(window), vertical(screen.area));
    if (shared > best_overlap) {
      best = &screen;
      best_overlap = shared;
    }
  }
  if (best != nullptr) {
    const Span x = fit(horizontal(window), horizontal(best->area));
    const Span y = fit(vertical(window), vertical(best->area));
    return WindowGeometry{static_cast<std::int32_t>(x.start), static_cast<std::int32_t>(y.start),
                          static_cast<std::uint32_t>(x.length),
                          static_cast<std::uint32_t>(y.length)};
  }
  const auto primary = std::find_if(screens.begin(), screens.end(),
                                    [](const ScreenArea& screen) { return screen.primary; });
  const WindowGeometry& area = (primary != screens.end() ? *primary : screens.front()).area;
  const std::uint32_t width = std::min(window.width, area.width);
  const std::uint32_t height = std::min(window.height, area.height);
  return WindowGeometry{
      static_cast<std::int32_t>(area.x + static_cast<std::int64_t>(area.width - width) / 2),
      static_cast<std::int32_t>(area.y + static_cast<std::int64_t>(area.height - height) / 2),
      width, height};
}

SavedWindowStates parse_window_states(std::string_view text) {
  const auto document = parse_bounded_json(text, kStateLimits);
  return document ? from_json(*document) : SavedWindowStates{};
}

SavedWindowStates read_window_states(const std::filesystem::path& file) {
  const auto document = read_bounded_json(file, kStateLimits);
  return document ? from_json(*document) : SavedWindowStates{};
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
    if (state.zoom) document[label]["zoom"] = *state.zoom;
  }
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

Status write_window_states(const std::filesystem::path& file, const SavedWindowStates& states) {
  return write_file_atomically(file, serialize_window_states(states));
}

}  // namespace velunor::host
