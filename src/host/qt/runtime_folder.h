#pragma once

// Where the single-instance guard of one user's profile lives. Every start
// on the same profile finds the same guard, whatever its environment says
// about runtime folders, and no other user can create, block or take it.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace velunor::host::qt {

struct InstancePaths {
  std::string socket;
  std::string lock;  // held by the running instance while it lives; never removed
};

// The user's runtime folder /run/user/<uid> when it exists and is private to
// this user (the variable XDG_RUNTIME_DIR is not asked: a start without it,
// from a launcher or a terminal, must find the same guard), named after the
// profile folder; else the profile folder itself, created private when
// missing and refused when it belongs to someone else or others may write
// in it.
Result<InstancePaths> instance_paths(std::string_view identifier,
                                     const std::filesystem::path& profile_folder);

}  // namespace velunor::host::qt
