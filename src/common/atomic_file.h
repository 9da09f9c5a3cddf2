#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace velunor {

// Replaces the file's content atomically: a reader sees the old file or the
// new one, never a half-written one. Creates the parent folder when missing.
Status write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace velunor
