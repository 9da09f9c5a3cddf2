#pragma once

// The tray icon: the way back to the main window while it is hidden, and
// where the user ends the program.

#include <string>
#include <string_view>

#include "app/app_handle.h"
#include "common/result.h"

namespace velunor::app {

inline constexpr std::string_view kTrayId = "velunor";

// Made once by the set-up step; the first error is returned.
Status build_tray(AppHandle app);

void on_tray_menu(AppHandle app, const std::string& item_id);
void on_tray_icon(AppHandle app, const host::TrayIconEvent& event);

}  // namespace velunor::app
