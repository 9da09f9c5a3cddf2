#pragma once

// The application's own permission group: one allow and one deny permission
// for each command the pages can call.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::config {

inline constexpr std::array<std::string_view, 13> kCommandNames = {
    "desktop_call",         "desktop_notify",    "desktop_open_window", "desktop_ready",
    "desktop_reply_result", "desktop_set_badge", "install_update",      "pending_update",
    "portal_nav",           "toast_action",      "toast_ready",         "toast_resize",
    "window_action",
};

enum class PermissionKind { allow, deny };

struct Permission {
  std::string identifier;  // "allow-desktop-call"
  std::string command;     // "desktop_call"
  PermissionKind kind;
};

// "allow-" or "deny-" and the command name with every "_" written as "-".
std::string permission_identifier(PermissionKind kind, std::string_view command);

// All permissions of the group, allow before deny for each command. There is
// no default set: a view holds only what a grant names.
const std::vector<Permission>& permission_group();

// The permission with this identifier, if the group has one.
std::optional<Permission> find_permission(std::string_view identifier);

}  // namespace velunor::config
