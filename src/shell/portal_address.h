#pragma once

// Which portal address a page view opens, which addresses may stay in a page
// view, and how a dashboard path becomes a page address.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "host/host.h"
#include "url/url.h"

namespace velunor::shell {

inline constexpr std::string_view kPortalUrlVariable = "VELUNOR_PORTAL_URL";
extern const std::string_view DEFAULT_PORTAL_URL;

// The portal address, read afresh from the environment at every call; the
// built-in default on anything unusable, silently.
url::Url portal_url();
// The same rule applied to a given variable value (nullopt: not set).
url::Url portal_url_from(std::optional<std::string_view> variable_value);

// The portal's own host, the two portal hosts, and the loopback portal hosts
// while the portal address is on one of them.
bool is_allowed_url(const url::Url& candidate, const url::Url& portal_address);

// Hands web and mail addresses to the desktop's default handler; anything
// else is dropped.
void open_external(host::Host& host, const url::Url& target);

Status check_dashboard_path(std::string_view path);
url::Url resolve_page_url(std::string_view path);
url::Url resolve_page_url_against(std::string_view path, const url::Url& portal_address);

// The hooks every page view carries. Each keeps its own copy of the portal
// address taken when the view is built.
host::NavigationDecision decide_navigation(host::Host& host, const std::string& target,
                                           const url::Url& portal_address);
// Only a user's gesture opens anything: the engine's own window for in-view
// content, at most kMaxEngineWindowsOpen of them at once per page view; the
// desktop's handler for the rest.
inline constexpr int kMaxEngineWindowsOpen = 5;
host::NewWindowDecision decide_new_window(host::Host& host, const host::NewWindowRequest& request);

}  // namespace velunor::shell
