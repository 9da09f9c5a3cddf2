// Feeds arbitrary bytes to the reader of the window-state file. Whatever it
// takes must be written and read back the same, and every saved window,
// fitted to the screens, must end up on one of them and no larger.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/window_state_file.h"

namespace host = velunor::host;

namespace {

// One screen; two side by side of different heights; one left of and above
// the origin, the other primary.
const std::array<host::ScreenArea, 1> kOne = {{{{0, 0, 1920, 1040}, true}}};
const std::array<host::ScreenArea, 2> kSideBySide = {
    {{{0, 0, 1920, 1080}, true}, {{1920, 0, 2560, 1400}, false}}};
const std::array<host::ScreenArea, 2> kNegative = {
    {{{-1280, -1024, 1280, 1024}, false}, {{0, 0, 1366, 728}, true}}};

bool overlaps(const host::WindowGeometry& window, const host::WindowGeometry& area) {
  const auto across = [](std::int64_t start, std::int64_t length, std::int64_t area_start,
                         std::int64_t area_length) {
    return start < area_start + area_length && area_start < start + length;
  };
  return across(window.x, window.width, area.x, area.width) &&
         across(window.y, window.height, area.y, area.height);
}

void check_fitted(const host::SavedWindowState& saved, std::span<const host::ScreenArea> screens) {
  const auto fitted = host::fit_to_screens(saved, screens);
  if (!fitted) __builtin_trap();
  const bool placed = std::any_of(screens.begin(), screens.end(), [&](const auto& screen) {
    return overlaps(*fitted, screen.area) && fitted->width <= screen.area.width &&
           fitted->height <= screen.area.height;
  });
  if (!placed || fitted->width == 0 || fitted->height == 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto states =
      host::parse_window_states(std::string_view(reinterpret_cast<const char*>(data), size));
  if (states.empty()) return 0;
  if (host::parse_window_states(host::serialize_window_states(states)) != states) {
    __builtin_trap();
  }
  for (const auto& [label, saved] : states) {
    check_fitted(saved, kOne);
    check_fitted(saved, kSideBySide);
    check_fitted(saved, kNegative);
  }
  return 0;
}
