#pragma once

// The update manifest: a version, optional notes and date, and either a
// "platforms" object keyed by platform key or "url" and "signature" at the
// top level.

#include <optional>
#include <span>
#include <string_view>

#include "common/result.h"
#include "updates/update_record.h"

namespace velunor::updates {

// The record for a release newer than `running_version`, taking the first of
// `platform_keys` the manifest has; nothing when the release is not newer.
Result<std::optional<UpdateRecord>> read_manifest(std::string_view json_text,
                                                  std::span<const std::string_view> platform_keys,
                                                  std::string_view running_version);

}  // namespace velunor::updates
