#pragma once

// Where downloads go: the user's download folder as `xdg-user-dir DOWNLOAD`
// finds it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace velunor::host::qt {

// The XDG_DOWNLOAD_DIR line of a user-dirs.dirs text: "$HOME/…" or an
// absolute path; nothing when the line is missing or of another form.
std::optional<std::filesystem::path> download_dir_from_user_dirs(std::string_view text,
                                                                 const std::filesystem::path& home);

// The download folder from $XDG_CONFIG_HOME/user-dirs.dirs (or
// ~/.config/user-dirs.dirs), else ~/Downloads; an error without a home
// folder.
Result<std::filesystem::path> user_download_folder();

}  // namespace velunor::host::qt
