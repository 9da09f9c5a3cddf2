#include "config/permissions.h"

#include <algorithm>

namespace velunor::config {

std::string permission_identifier(PermissionKind kind, std::string_view command) {
  std::string identifier = kind == PermissionKind::allow ? "allow-" : "deny-";
  for (char c : command) identifier.push_back(c == '_' ? '-' : c);
  return identifier;
}

const std::vector<Permission>& permission_group() {
  static const std::vector<Permission> group = [] {
    std::vector<Permission> permissions;
    for (std::string_view command : kCommandNames) {
      for (PermissionKind kind : {PermissionKind::allow, PermissionKind::deny}) {
        permissions.push_back({permission_identifier(kind, command), std::string(command), kind});
      }
    }
    return permissions;
  }();
  return group;
}

std::optional<Permission> find_permission(std::string_view identifier) {
  const auto& group = permission_group();
  auto found = std::find_if(group.begin(), group.end(), [identifier](const Permission& p) {
    return p.identifier == identifier;
  });
  if (found == group.end()) return std::nullopt;
  return *found;
}

}  // namespace velunor::config
