#include "config/grants.h"

#include <array>

#include "config/config.h"
#include "url/url.h"
#include "url/url_pattern.h"

namespace velunor::config {
namespace {

// A grant as it is written: who, from where, and which permissions. It is
// applied as one entry per command and origin.
struct Grant {
  std::vector<std::string> window_patterns;
  std::vector<std::string> view_patterns;
  bool local = false;
  std::vector<std::string> remote_patterns;
  std::vector<std::string_view> permissions;
  std::vector<std::string_view> host_operations;
};

bool is_on_loopback(const url::Url& portal_address) {
  return is_loopback_portal_host(portal_address.hostname());
}

std::vector<std::string> portal_patterns(bool portal_on_loopback) {
  std::vector<std::string> patterns = {
      "https://" + std::string(kProductionPortalHost) + "/*",
      "https://" + std::string(kSecondPortalHost) + "/*",
  };
  if (portal_on_loopback) {
    for (std::string_view host : kLoopbackPortalHosts) {
      patterns.push_back("http://" + std::string(host) + ":*/*");
    }
  }
  return patterns;
}

std::vector<Grant> written_grants(bool portal_on_loopback) {
  Grant portal_page;
  portal_page.view_patterns = {"*-page"};
  portal_page.local = true;
  portal_page.remote_patterns = portal_patterns(portal_on_loopback);
  portal_page.permissions = {"allow-desktop-call",         "allow-desktop-notify",
                             "allow-desktop-open-window",  "allow-desktop-ready",
                             "allow-desktop-reply-result", "allow-desktop-set-badge"};

  Grant title_bar;
  title_bar.view_patterns = {"*-bar"};
  title_bar.local = true;
  title_bar.permissions = {"allow-install-update", "allow-pending-update", "allow-portal-nav",
                           "allow-window-action"};
  title_bar.host_operations = {kStartWindowDrag, kToggleMaximize};

  Grant notification;
  notification.window_patterns = {"toast"};
  notification.local = true;
  notification.permissions = {"allow-toast-action", "allow-toast-ready", "allow-toast-resize"};

  return {portal_page, title_bar, notification};
}

void add_entries(std::vector<GrantEntry>& entries, const Grant& grant, std::string_view command,
                 PermissionKind kind) {
  GrantEntry entry{std::string(command), kind, grant.window_patterns, grant.view_patterns,
                   std::nullopt};
  if (grant.local) entries.push_back(entry);
  for (const std::string& pattern : grant.remote_patterns) {
    entry.remote_url_pattern = pattern;
    entries.push_back(entry);
  }
}

struct CompiledEntry {
  const GrantEntry* entry;
  std::optional<url::UrlPattern> url_pattern;  // for remote entries
};

std::vector<GrantEntry> entries_of(bool portal_on_loopback) {
  std::vector<GrantEntry> result;
  for (const Grant& grant : written_grants(portal_on_loopback)) {
    for (std::string_view identifier : grant.permissions) {
      if (auto permission = find_permission(identifier)) {
        add_entries(result, grant, permission->command, permission->kind);
      }
    }
    for (std::string_view operation : grant.host_operations) {
      add_entries(result, grant, operation, PermissionKind::allow);
    }
  }
  return result;
}

// Both tables, indexed by whether the portal is on loopback.
const std::array<std::vector<GrantEntry>, 2>& entry_tables() {
  static const std::array<std::vector<GrantEntry>, 2> tables = {entries_of(false),
                                                                entries_of(true)};
  return tables;
}

std::vector<CompiledEntry> compile(const std::vector<GrantEntry>& entries) {
  std::vector<CompiledEntry> result;
  for (const GrantEntry& entry : entries) {
    if (!entry.remote_url_pattern) {
      result.push_back({&entry, std::nullopt});
      continue;
    }
    auto pattern = url::UrlPattern::parse(*entry.remote_url_pattern);
    if (pattern) result.push_back({&entry, std::move(pattern).value()});
  }
  return result;
}

// Patterns are compiled once; an entry whose pattern does not compile is left
// out, so that a broken pattern admits nothing.
const std::vector<CompiledEntry>& compiled_entries(bool portal_on_loopback) {
  static const std::array<std::vector<CompiledEntry>, 2> compiled = {compile(entry_tables()[0]),
                                                                     compile(entry_tables()[1])};
  return compiled[portal_on_loopback ? 1 : 0];
}

bool any_glob_matches(const std::vector<std::string>& patterns, std::string_view label) {
  for (const std::string& pattern : patterns) {
    if (label_glob_matches(pattern, label)) return true;
  }
  return false;
}

// The caller's page URL, parsed at most once per check.
class CallerPage {
 public:
  explicit CallerPage(const Caller& caller) : caller_(caller) {}
  bool is_packaged() const { return !caller_.page_url.has_value(); }
  const url::Url* url() {
    if (!parsed_) parsed_ = caller_.page_url ? url::parse(*caller_.page_url) : std::nullopt;
    return parsed_->has_value() ? &**parsed_ : nullptr;
  }

 private:
  const Caller& caller_;
  std::optional<std::optional<url::Url>> parsed_;
};

bool applies(const CompiledEntry& compiled, const Caller& caller, CallerPage& page) {
  const GrantEntry& entry = *compiled.entry;
  if (!any_glob_matches(entry.window_patterns, caller.window_label) &&
      !any_glob_matches(entry.view_patterns, caller.view_label)) {
    return false;
  }
  if (!compiled.url_pattern) return page.is_packaged();
  if (page.is_packaged()) return false;
  const url::Url* url = page.url();
  return url != nullptr && compiled.url_pattern->test(*url);
}

}  // namespace

bool label_glob_matches(std::string_view pattern, std::string_view label) {
  std::size_t p = 0;
  std::size_t l = 0;
  // Where the last "*" was, and how much of the label it has taken so far.
  std::optional<std::size_t> star;
  std::size_t star_label = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_label = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star) {
      p = *star + 1;
      l = ++star_label;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

const std::vector<GrantEntry>& grant_entries(const url::Url& portal_address) {
  return entry_tables()[is_on_loopback(portal_address) ? 1 : 0];
}

Status check_access(std::string_view command, const Caller& caller,
                    const url::Url& portal_address) {
  CallerPage page(caller);
  bool allowed = false;
  bool denied = false;
  for (const CompiledEntry& compiled : compiled_entries(is_on_loopback(portal_address))) {
    if (compiled.entry->command != command || !applies(compiled, caller, page)) continue;
    (compiled.entry->kind == PermissionKind::deny ? denied : allowed) = true;
  }
  if (allowed && !denied) return {};
  return make_error("Command " + std::string(command) + " not allowed by ACL");
}

}  // namespace velunor::config
