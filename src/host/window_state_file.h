#pragma once

// The window-state store's file: per window label, its place and state
// across restarts, and the zoom of its page view when one was saved.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "common/result.h"

namespace velunor::host {

struct SavedWindowState {
  // Logical geometry of the window in its normal (not maximised) state.
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool maximized = false;
  bool visible = true;
  bool decorations = false;
  bool fullscreen = false;
  // The zoom factor of the window's page; nothing leaves the engine's own.
  // Files written before it was kept have none.
  std::optional<double> zoom = std::nullopt;
  bool operator==(const SavedWindowState&) const = default;
};

// The zoom factors a page may have, as the engine takes them.
inline constexpr double kMinZoom = 0.25;
inline constexpr double kMaxZoom = 5.0;

using SavedWindowStates = std::map<std::string, SavedWindowState>;

// A window's place in logical pixels.
struct WindowGeometry {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const WindowGeometry&) const = default;
};

// A screen's work area (without panels) in logical pixels.
struct ScreenArea {
  WindowGeometry area;
  bool primary = false;
};

// Where a saved window goes on the screens there are now, since the file may
// come from another set of monitors or be written by anyone: on the screen it
// overlaps most, at most that screen's work area in size and moved into it
// along a side it had to shrink; when it overlaps no screen, centred on the
// primary one (else the first). Nothing without screens.
std::optional<WindowGeometry> fit_to_screens(const SavedWindowState& saved,
                                             std::span<const ScreenArea> screens);

// A missing or unreadable file, or one that is not what this store writes,
// gives no states; a single malformed entry is skipped, and a zoom that is
// not a number from kMinZoom to kMaxZoom leaves its entry without one.
SavedWindowStates parse_window_states(std::string_view text);
SavedWindowStates read_window_states(const std::filesystem::path& file);
std::string serialize_window_states(const SavedWindowStates& states);
Status write_window_states(const std::filesystem::path& file, const SavedWindowStates& states);

}  // namespace velunor::host
