#include "shell/portal_address.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/unicode.h"
#include "config/config.h"

namespace velunor::shell {

const std::string_view DEFAULT_PORTAL_URL = "https://portaal.velunor.nl/dashboard/";

namespace {

constexpr std::array<std::string_view, 2> kPortalHosts = {config::kProductionPortalHost,
                                                          config::kSecondPortalHost};

bool is_in_view_scheme(std::string_view scheme) {
  return scheme == "about" || scheme == "blob" || scheme == "data";
}

bool is_web_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https";
}

bool is_external_scheme(std::string_view scheme) {
  return is_web_scheme(scheme) || scheme == "mailto";
}

url::Url default_portal_url() {
  auto parsed = url::parse(DEFAULT_PORTAL_URL);
  if (!parsed) {
    std::fputs("default portal URL\n", stderr);
    std::abort();
  }
  return *std::move(parsed);
}

}  // namespace

url::Url portal_url_from(std::optional<std::string_view> variable_value) {
  if (!variable_value || !unicode::is_valid_utf8(*variable_value)) return default_portal_url();
  auto parsed = url::parse(unicode::trim_white_space(*variable_value));
  if (!parsed) return default_portal_url();
  return *std::move(parsed);
}

url::Url portal_url() {
  const char* value = std::getenv(kPortalUrlVariable.data());
  return portal_url_from(value ? std::optional<std::string_view>(value) : std::nullopt);
}

bool is_allowed_url(const url::Url& candidate, const url::Url& portal_address) {
  const std::string& scheme = candidate.scheme();
  if (is_in_view_scheme(scheme)) return true;
  if (!is_web_scheme(scheme)) return false;
  if (!candidate.has_host()) return false;
  const std::string host = candidate.hostname();
  if (portal_address.has_host() && host == portal_address.hostname()) return true;
  for (std::string_view portal_host : kPortalHosts) {
    if (host == portal_host) return true;
  }
  return config::is_loopback_portal_host(host) &&
         config::is_loopback_portal_host(portal_address.hostname());
}

void open_external(host::Host& host, const url::Url& target) {
  if (!is_external_scheme(target.scheme())) return;
  host.open_external(target.href());
}

Status check_dashboard_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return make_error("path must be a dashboard path");
  return {};
}

url::Url resolve_page_url_against(std::string_view path, const url::Url& portal_address) {
  auto resolved = url::parse(path, &portal_address);
  if (!resolved || !resolved->same_origin(portal_address)) return portal_address;
  return *std::move(resolved);
}

url::Url resolve_page_url(std::string_view path) {
  return resolve_page_url_against(path, portal_url());
}

host::NavigationDecision decide_navigation(host::Host& host, const std::string& target,
                                           const url::Url& portal_address) {
  auto parsed = url::parse(target);
  if (parsed && is_allowed_url(*parsed, portal_address)) return host::NavigationDecision::proceed;
  if (parsed) open_external(host, *parsed);
  return host::NavigationDecision::cancel;
}

host::NewWindowDecision decide_new_window(host::Host& host, const host::NewWindowRequest& request) {
  // Nothing opens by script alone, not even the browser: any frame could
  // otherwise open windows by the dozen.
  if (!request.user_initiated) return host::NewWindowDecision::deny;
  auto parsed = url::parse(request.url);
  if (parsed && is_in_view_scheme(parsed->scheme())) {
    return request.windows_open < kMaxEngineWindowsOpen ? host::NewWindowDecision::allow
                                                        : host::NewWindowDecision::deny;
  }
  if (parsed) open_external(host, *parsed);
  return host::NewWindowDecision::deny;
}

}  // namespace velunor::shell
