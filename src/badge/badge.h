#pragma once

// The unread count the portal reports: a red disc with white digits over the
// main window's taskbar entry, the launcher's count and the tray tooltip.

#include <cstdint>
#include <string>

#include "app/app_handle.h"
#include "host/host.h"

namespace velunor::badge {

inline constexpr std::uint32_t kBadgeSize = 32;

// The 32 x 32 overlay for a count of 1 or more.
host::RgbaImage draw_badge_icon(std::uint32_t count);
std::string badge_tooltip(std::uint32_t count);

// Every surface that is missing is skipped; the others are still updated.
void set_badge(app::AppHandle app, std::uint32_t count);

}  // namespace velunor::badge
