// Which view may call which command, with the real portal patterns.

#include "config/grants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "config/permissions.h"

namespace velunor::config {
namespace {

const std::vector<std::string> kPortalCommands = {"desktop_call",         "desktop_notify",
                                                  "desktop_open_window",  "desktop_ready",
                                                  "desktop_reply_result", "desktop_set_badge"};
const std::vector<std::string> kTitleBarCommands = {"install_update",    "pending_update",
                                                    "portal_nav",        "window_action",
                                                    "start_window_drag", "toggle_maximize"};
const std::vector<std::string> kToastCommands = {"toast_action", "toast_ready", "toast_resize"};

// Names of the services driven from native code only, and made-up ones.
const std::vector<std::string> kNeverGranted = {
    "plugin:opener|open_url",
    "plugin:opener|default",
    "open_url",
    "open_external",
    "plugin:updater|check",
    "plugin:updater|download_and_install",
    "check_update",
    "plugin:window-state|save_window_state",
    "plugin:window-state|restore_state",
    "save_window_state",
    "plugin:window|title",
    "window_title",
    "set_title",
    "allow-desktop-call",
    "Desktop_notify",
    "window_action ",
    "",
};

std::vector<std::string> all_names() {
  std::vector<std::string> names;
  for (const auto* list : {&kPortalCommands, &kTitleBarCommands, &kToastCommands, &kNeverGranted}) {
    names.insert(names.end(), list->begin(), list->end());
  }
  return names;
}

Caller packaged(std::string view, std::string window) {
  return Caller{std::move(view), std::move(window), std::nullopt};
}

Caller portal_page(std::string url, std::string window = "main") {
  return Caller{window + "-page", window, std::move(url)};
}

constexpr const char* kProductionPortal = "https://portaal.velunor.nl/dashboard/";
constexpr const char* kLoopbackPortal = "http://127.0.0.1:8080/dashboard/";

struct CallerCase {
  const char* what;
  Caller caller;
  std::vector<std::string> admitted;  // every other known name is refused
  const char* portal = kProductionPortal;
};

void PrintTo(const CallerCase& c, std::ostream* out) {
  *out << c.what;
}

class AccessCheck : public ::testing::TestWithParam<CallerCase> {};

TEST_P(AccessCheck, AdmitsExactlyTheGrantedNames) {
  const CallerCase& c = GetParam();
  const auto portal = url::parse(c.portal);
  ASSERT_TRUE(portal);
  for (const std::string& name : all_names()) {
    const bool expected = std::find(c.admitted.begin(), c.admitted.end(), name) != c.admitted.end();
    const Status status = check_access(name, c.caller, *portal);
    EXPECT_EQ(status.ok(), expected) << name;
    if (!status.ok()) {
      EXPECT_EQ(status.error(), "Command " + name + " not allowed by ACL");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    PortalPages, AccessCheck,
    ::testing::Values(CallerCase{"production portal over https",
                                 portal_page("https://portaal.velunor.nl/dashboard/inbox?x=1#y"),
                                 kPortalCommands},
                      CallerCase{"production portal on its default port spelt out",
                                 portal_page("https://portaal.velunor.nl:443/"), kPortalCommands},
                      CallerCase{"second portal in a pop-out",
                                 portal_page("https://portaal.velunor.be/orders/7", "popout-3"),
                                 kPortalCommands},
                      CallerCase{"packaged content in a page view", packaged("main-page", "main"),
                                 kPortalCommands},
                      CallerCase{"localhost under the production portal",
                                 portal_page("http://localhost:5173/deep/path?q"),
                                 {}},
                      CallerCase{"loopback under the production portal",
                                 portal_page("http://127.0.0.1:8080/dashboard/"),
                                 {}},
                      CallerCase{"loopback under a portal elsewhere",
                                 portal_page("http://127.0.0.1:8080/dashboard/"),
                                 {},
                                 "https://portal.example.com/"},
                      CallerCase{"loopback under a portal on another loopback address",
                                 portal_page("http://127.0.0.1:8080/dashboard/"),
                                 {},
                                 "http://127.0.0.2:8080/"}));

INSTANTIATE_TEST_SUITE_P(
    LoopbackPortal, AccessCheck,
    ::testing::Values(
        CallerCase{"loopback over http", portal_page("http://127.0.0.1:8080/dashboard/"),
                   kPortalCommands, kLoopbackPortal},
        CallerCase{"localhost over http on any port",
                   portal_page("http://localhost:5173/deep/path?q"), kPortalCommands,
                   kLoopbackPortal},
        CallerCase{"localhost over http on the default port", portal_page("http://localhost/"),
                   kPortalCommands, kLoopbackPortal},
        CallerCase{"loopback under a portal on localhost", portal_page("http://127.0.0.1:1/"),
                   kPortalCommands, "http://localhost:3000/"},
        CallerCase{"production portal still", portal_page("https://portaal.velunor.nl/x"),
                   kPortalCommands, kLoopbackPortal},
        CallerCase{
            "localhost over https", portal_page("https://localhost:3000/"), {}, kLoopbackPortal},
        CallerCase{
            "another loopback address", portal_page("http://127.0.0.2:3000/"), {}, kLoopbackPortal},
        CallerCase{"IPv6 loopback", portal_page("http://[::1]:3000/"), {}, kLoopbackPortal},
        CallerCase{"title bar showing a loopback page",
                   Caller{"main-bar", "main", "http://127.0.0.1:8080/"},
                   {},
                   kLoopbackPortal}));

INSTANTIATE_TEST_SUITE_P(
    ForeignPages, AccessCheck,
    ::testing::Values(
        CallerCase{"production host over http", portal_page("http://portaal.velunor.nl/"), {}},
        CallerCase{
            "production host on another port", portal_page("https://portaal.velunor.nl:8443/"), {}},
        CallerCase{"subdomain of the production host",
                   portal_page("https://evil.portaal.velunor.nl/"),
                   {}},
        CallerCase{"production host as a prefix",
                   portal_page("https://portaal.velunor.nl.evil.example/"),
                   {}},
        CallerCase{"another host", portal_page("https://example.com/dashboard/"), {}},
        CallerCase{"packaged-content address given as a URL",
                   portal_page("velunor://localhost/index.html"),
                   {}},
        CallerCase{"blank page", portal_page("about:blank"), {}},
        CallerCase{"unparsable URL", portal_page("not a url"), {}},
        CallerCase{"empty URL", portal_page(""), {}}));

INSTANTIATE_TEST_SUITE_P(
    PackagedViews, AccessCheck,
    ::testing::Values(
        CallerCase{"main title bar", packaged("main-bar", "main"), kTitleBarCommands},
        CallerCase{"pop-out title bar", packaged("popout-12-bar", "popout-12"), kTitleBarCommands},
        CallerCase{"title bar showing a remote page",
                   Caller{"main-bar", "main", "https://portaal.velunor.nl/"},
                   {}},
        CallerCase{"notification window", packaged("toast", "toast"), kToastCommands},
        CallerCase{"any view of the notification window", packaged("other", "toast"),
                   kToastCommands},
        CallerCase{"notification window showing a remote page",
                   Caller{"toast", "toast", "http://localhost:3000/"},
                   {}},
        CallerCase{"view named toast in another window", packaged("toast", "main"), {}},
        CallerCase{"unknown view of a portal window", packaged("main-side", "main"), {}},
        CallerCase{"unknown view on the portal",
                   Caller{"main", "main", "https://portaal.velunor.nl/"},
                   {}},
        CallerCase{"label with a suffix after -page", packaged("main-page-x", "main"), {}},
        CallerCase{"label with a suffix after -bar", packaged("main-bar2", "popout-1"), {}},
        CallerCase{"upper-case suffix", packaged("main-PAGE", "main"), {}},
        CallerCase{"empty labels", packaged("", ""), {}}));

TEST(LabelGlob, StarStandsForAnyRunIncludingNone) {
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  };
  const Case cases[] = {
      {"*-page", "main-page", true},
      {"*-page", "-page", true},
      {"*-page", "popout-1-page", true},
      {"*-page", "main-page-page", true},
      {"*-page", "main-pag", false},
      {"*-page", "main-pagex", false},
      {"*-page", "page", false},
      {"toast", "toast", true},
      {"toast", "toasts", false},
      {"toast", "Toast", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"a*b*c", "aXbXcXbXc", true},
      {"*", "", true},
      {"**", "x", true},
      {"", "", true},
      {"", "x", false},
      {"a*", "a", true},
      {"*a", "ba", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(label_glob_matches(c.pattern, c.label), c.match) << c.pattern << " " << c.label;
  }
}

TEST(Permissions, EachCommandHasOneAllowAndOneDenyPermission) {
  const auto& group = permission_group();
  ASSERT_EQ(group.size(), 26u);
  EXPECT_TRUE(find_permission("allow-desktop-open-window").has_value());
  EXPECT_EQ(find_permission("allow-desktop-open-window")->command, "desktop_open_window");
  EXPECT_EQ(find_permission("deny-desktop-reply-result")->kind, PermissionKind::deny);
  EXPECT_EQ(permission_identifier(PermissionKind::allow, "toast_resize"), "allow-toast-resize");
  EXPECT_FALSE(find_permission("allow-desktop_call").has_value());
  EXPECT_FALSE(find_permission("default").has_value());
}

TEST(GrantEntries, OnlyAllowEntriesAndLoopbackOnlyForALoopbackPortal) {
  const std::vector<std::optional<std::string>> portal_hosts = {
      std::nullopt, "https://portaal.velunor.nl/*", "https://portaal.velunor.be/*"};
  std::vector<std::optional<std::string>> with_loopback = portal_hosts;
  with_loopback.insert(with_loopback.end(), {"http://localhost:*/*", "http://127.0.0.1:*/*"});
  struct Case {
    const char* portal;
    std::vector<std::optional<std::string>> origins;
  };
  const Case cases[] = {
      {kProductionPortal, portal_hosts},        {"https://portal.example.com/", portal_hosts},
      {"http://127.0.0.2:8080/", portal_hosts}, {"data:text/plain,portal", portal_hosts},
      {kLoopbackPortal, with_loopback},         {"https://localhost/", with_loopback},
  };
  for (const Case& c : cases) {
    const auto& entries = grant_entries(*url::parse(c.portal));
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(),
                             [](const GrantEntry& e) { return e.kind == PermissionKind::deny; }));
    for (const std::string& command : kPortalCommands) {
      std::vector<std::optional<std::string>> origins;
      for (const GrantEntry& entry : entries) {
        if (entry.command == command) origins.push_back(entry.remote_url_pattern);
      }
      EXPECT_EQ(origins, c.origins) << command << " under " << c.portal;
    }
  }
}

}  // namespace
}  // namespace velunor::config
