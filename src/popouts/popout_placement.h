#pragma once

// Where a new pop-out goes: centred on the largest screen other than the main
// window's, shifted right and down by 32 logical pixels for every other
// remembered pop-out.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "app/app_handle.h"
#include "host/host.h"

namespace velunor::popouts {

// The monitor a new pop-out is centred on: the largest whose top-left differs
// from the main window's monitor (ties go to the later one), else the main
// window's monitor, else none.
std::optional<host::Monitor> popout_monitor(const std::optional<host::Monitor>& main_monitor,
                                            const std::vector<host::Monitor>& monitors);
// The outer top-left corner for a window of `outer` size when `count` records
// are remembered, its own included.
host::PhysicalPosition popout_position(const host::Monitor& monitor, host::PhysicalSize outer,
                                       std::size_t count);

// Moves a newly opened pop-out; every failure leaves it where it is.
void place_popout(app::AppHandle app, std::string_view window);

}  // namespace velunor::popouts
