#pragma once

// Makes this application the desktop's handler for tel: and callto: links,
// as a user would in the desktop's settings: through its desktop entry and
// xdg-mime.

#include <filesystem>
#include <string>

namespace velunor::host::qt {

inline constexpr const char* kDesktopEntryName = "velunor-portal.desktop";

// The desktop entry for a program at `program`, with the "Afsluiten" action.
std::string desktop_entry_text(const std::filesystem::path& program);

// Writes a user-level entry for the running program when no entry is
// installed, then asks xdg-mime, without a shell, to make it the handler.
// Failures are ignored.
void make_phone_link_handler();

}  // namespace velunor::host::qt
