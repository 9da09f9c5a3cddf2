#pragma once

// Where downloads go and under which name: the user's download folder as
// `xdg-user-dir DOWNLOAD` finds it, and a name that replaces nothing.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velunor::host::qt {

// The XDG_DOWNLOAD_DIR line of a user-dirs.dirs text: "$HOME/…" or an
// absolute path; nothing when the line is missing or of another form.
std::optional<std::filesystem::path> download_dir_from_user_dirs(std::string_view text,
                                                                 const std::filesystem::path& home);

// The download folder from $XDG_CONFIG_HOME/user-dirs.dirs (or
// ~/.config/user-dirs.dirs), else ~/Downloads.
std::filesystem::path user_download_folder();

// A file name safe to put in a folder: no folder parts, no hidden name, no
// control characters; "download" when nothing is left.
std::string safe_file_name(std::string_view suggested);

// `name`, else "stem (1).ext", "stem (2).ext", … : the first that `taken`
// refuses.
std::string first_free_name(const std::string& name,
                            const std::function<bool(const std::string&)>& taken);

}  // namespace velunor::host::qt
