#pragma once

// Where the single-instance socket of one user lives: the user's runtime
// folder, or else a private folder in /tmp.

#include <string>
#include <string_view>

#include "common/result.h"

namespace velunor::host::qt {

struct InstancePaths {
  std::string socket;
  std::string lock;  // serialises the decision between starts; never removed
};

// $XDG_RUNTIME_DIR when it is an absolute folder that only this user can
// reach; else /tmp/<identifier>-<uid>, created 0700, refused when it is not
// a folder, belongs to someone else or is open to others.
Result<InstancePaths> instance_paths(std::string_view identifier);

}  // namespace velunor::host::qt
