#pragma once

#include <filesystem>

namespace velunor::updates {

// This process's executable file; empty when it cannot be told.
std::filesystem::path own_executable();

}  // namespace velunor::updates
