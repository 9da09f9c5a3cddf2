#pragma once

// Release versions as semantic versions: MAJOR.MINOR.PATCH, an optional
// pre-release after "-" and optional build metadata after "+".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::updates {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
};

// Nothing when the text is not a semantic version.
std::optional<Version> parse_version(std::string_view text);

// Negative, zero or positive as `a` is older than, as old as, or newer than
// `b`. A pre-release is older than its release; build metadata is ignored.
int compare_versions(const Version& a, const Version& b);

}  // namespace velunor::updates
