#pragma once

// Which view may call which command: the grants compiled into the program,
// and the access check the host runs before every command.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "config/permissions.h"
#include "url/url.h"

namespace velunor::config {

struct Caller {
  std::string view_label;
  std::string window_label;
  // The top-level document's current URL at the moment of the call, or
  // nullopt when the caller is packaged content of the program.
  std::optional<std::string> page_url;
};

// Host operations that go through the same check as commands.
inline constexpr std::string_view kStartWindowDrag = "start_window_drag";
inline constexpr std::string_view kToggleMaximize = "toggle_maximize";

// One way a command may be reached. The entry applies when a window pattern
// matches the caller's window label or a view pattern matches its view label,
// and the origin condition holds.
struct GrantEntry {
  std::string command;  // a command name or one of the host operations above
  PermissionKind kind = PermissionKind::allow;
  std::vector<std::string> window_patterns;
  std::vector<std::string> view_patterns;
  // A URL pattern the page's current URL must match; nullopt: the caller
  // must be packaged content.
  std::optional<std::string> remote_url_pattern;
};

// Label glob: "*" stands for any run of characters, including none; every
// other character stands for itself.
bool label_glob_matches(std::string_view pattern, std::string_view label);

// Every granted entry under a portal address: the portal page, title bar and
// notification grants written out per command and origin. The portal pages'
// origins are both portal hosts over https and, only when the portal address
// is on loopback itself, loopback over http on any port.
const std::vector<GrantEntry>& grant_entries(const url::Url& portal_address);

// Admitted, or the error "Command <name> not allowed by ACL".
Status check_access(std::string_view command, const Caller& caller, const url::Url& portal_address);

}  // namespace velunor::config
