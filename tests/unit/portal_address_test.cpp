#include "shell/portal_address.h"

#include <gtest/gtest.h>

#include "fake_host.h"

namespace velunor::shell {
namespace {

std::string href_of(std::optional<std::string_view> value) {
  return portal_url_from(value).href();
}

TEST(PortalUrl, VariableValues) {
  const std::string fallback = "https://portaal.velunor.nl/dashboard/";
  struct Case {
    std::optional<std::string_view> value;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, fallback},
      {"", fallback},
      {"   ", fallback},
      {"portal", fallback},
      {"https:", fallback},
      {"/dashboard/", fallback},
      {"http://[::1", fallback},
      {"\xFF\xFEhttp://localhost/", fallback},  // not valid UTF-8
      {"  http://localhost:8080/dashboard/ \t\n", "http://localhost:8080/dashboard/"},
      // Unicode white space (no-break space, ideographic space) is trimmed too.
      {"\xC2\xA0\xE3\x80\x80https://portaal.velunor.be/x\xE2\x80\xA9",
       "https://portaal.velunor.be/x"},
      {"HTTPS://Portaal.Velunor.NL:443/a b", "https://portaal.velunor.nl/a%20b"},
      {"ftp://elsewhere.example/", "ftp://elsewhere.example/"},  // no further check
  };
  for (const auto& c : cases) {
    EXPECT_EQ(href_of(c.value), c.expected) << (c.value ? *c.value : "(unset)");
  }
}

TEST(PortalUrl, ReadsTheEnvironmentAtEveryCall) {
  setenv("VELUNOR_PORTAL_URL", "http://127.0.0.1:1234/", 1);
  EXPECT_EQ(portal_url().href(), "http://127.0.0.1:1234/");
  setenv("VELUNOR_PORTAL_URL", "http://localhost:99/", 1);
  EXPECT_EQ(portal_url().href(), "http://localhost:99/");
  unsetenv("VELUNOR_PORTAL_URL");
  EXPECT_EQ(portal_url().href(), "https://portaal.velunor.nl/dashboard/");
}

TEST(IsAllowedUrl, Table) {
  const auto production = *url::parse("https://portaal.velunor.nl/dashboard/");
  const auto foreign_portal = *url::parse("https://portal.example.com/dashboard/");
  const auto loopback_portal = *url::parse("http://127.0.0.1:8080/dashboard/");
  const auto localhost_portal = *url::parse("http://LocalHost:5173/");
  const auto other_loopback_portal = *url::parse("http://127.0.0.2:8080/");
  struct Case {
    const char* candidate;
    const url::Url& portal;
    bool allowed;
  };
  const Case cases[] = {
      {"https://portaal.velunor.nl/orders", production, true},
      {"http://portaal.velunor.nl:8443/", production, true},  // port and scheme not compared
      {"https://portaal.velunor.be/", production, true},
      {"https://www.portaal.velunor.nl/", production, false},
      {"https://portaal.velunor.nl.evil.example/", production, false},
      {"https://example.com/", production, false},
      // Loopback belongs to any local user unless the portal itself is there.
      {"http://localhost:3000/x", production, false},
      {"http://127.0.0.1:9/", production, false},
      {"http://0x7f.0.0.1/", production, false},
      {"http://localhost/", foreign_portal, false},
      {"http://127.0.0.1:8080/dashboard/", foreign_portal, false},
      {"http://127.0.0.1:8080/dashboard/", other_loopback_portal, false},
      {"http://localhost:3000/x", loopback_portal, true},
      {"https://localhost/", loopback_portal, true},
      {"http://LOCALHOST:5/", loopback_portal, true},
      {"http://127.0.0.1:9/", loopback_portal, true},  // any port
      {"http://0x7f.0.0.1/", loopback_portal, true},   // the engine reads it as 127.0.0.1
      {"http://127.0.0.1:9/", localhost_portal, true},
      {"https://portaal.velunor.nl/", loopback_portal, true},
      {"http://127.0.0.2:8080/", loopback_portal, false},
      {"http://[::1]:3000/", loopback_portal, false},
      {"http://[::1]:3000/", production, false},
      {"http://127.0.0.2:1/", other_loopback_portal, true},  // the portal's own host
      {"https://portal.example.com/x", foreign_portal, true},
      {"https://other.example.com/", foreign_portal, false},
      {"about:blank", production, true},
      {"blob:https://portaal.velunor.nl/1234", production, true},
      {"data:text/html,hi", production, true},
      {"mailto:a@b.nl", production, false},
      {"tel:+31205550100", production, false},
      {"file:///etc/passwd", production, false},
      {"ftp://portaal.velunor.nl/", production, false},
      {"javascript:alert(1)", production, false},
  };
  for (const auto& c : cases) {
    auto candidate = url::parse(c.candidate);
    ASSERT_TRUE(candidate) << c.candidate;
    EXPECT_EQ(is_allowed_url(*candidate, c.portal), c.allowed)
        << c.candidate << " under " << c.portal.href();
  }
}

TEST(IsAllowedUrl, PortalAddressWithoutHostAddsNothing) {
  const auto opaque_portal = *url::parse("data:text/plain,portal");
  EXPECT_FALSE(is_allowed_url(*url::parse("https://example.com/"), opaque_portal));
  EXPECT_FALSE(is_allowed_url(*url::parse("http://localhost/"), opaque_portal));
  EXPECT_TRUE(is_allowed_url(*url::parse("https://portaal.velunor.nl/"), opaque_portal));
}

TEST(NavigationHooks, CancelAndHandOverOrDrop) {
  const auto portal = *url::parse("https://portaal.velunor.nl/dashboard/");
  struct Case {
    const char* target;
    host::NavigationDecision decision;
    const char* opened;  // nullptr: nothing handed to the desktop
  };
  const Case cases[] = {
      {"https://portaal.velunor.nl/orders", host::NavigationDecision::proceed, nullptr},
      {"https://example.com/a?b#c", host::NavigationDecision::cancel, "https://example.com/a?b#c"},
      {"http://127.0.0.1:8080/x", host::NavigationDecision::cancel, "http://127.0.0.1:8080/x"},
      {"mailto:info@velunor.nl", host::NavigationDecision::cancel, "mailto:info@velunor.nl"},
      {"tel:123", host::NavigationDecision::cancel, nullptr},
      {"file:///tmp/x", host::NavigationDecision::cancel, nullptr},
      {"not a url", host::NavigationDecision::cancel, nullptr},
  };
  for (const auto& c : cases) {
    testing::FakeHost host;
    EXPECT_EQ(decide_navigation(host, c.target, portal), c.decision) << c.target;
    EXPECT_EQ(host.opened_externally,
              c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{})
        << c.target;
  }
}

TEST(NavigationHooks, NewWindowNeedsAGestureAndOpensFewEngineWindows) {
  constexpr int kFull = kMaxEngineWindowsOpen;
  struct Case {
    const char* target;
    bool gesture;
    int windows_open;
    host::NewWindowDecision decision;
    bool handed_over;
  };
  const Case cases[] = {
      {"about:blank", true, 0, host::NewWindowDecision::allow, false},
      {"blob:https://portaal.velunor.nl/1", true, 0, host::NewWindowDecision::allow, false},
      {"data:text/plain,x", true, kFull - 1, host::NewWindowDecision::allow, false},
      {"about:blank", true, kFull, host::NewWindowDecision::deny, false},
      {"about:blank", true, kFull + 3, host::NewWindowDecision::deny, false},
      {"about:blank", false, 0, host::NewWindowDecision::deny, false},
      {"https://portaal.velunor.nl/orders", true, 0, host::NewWindowDecision::deny, true},
      {"https://portaal.velunor.nl/orders", true, kFull, host::NewWindowDecision::deny, true},
      {"https://evil.example/", false, 0, host::NewWindowDecision::deny, false},
      {"http://localhost:8080/", true, 0, host::NewWindowDecision::deny, true},
      {"mailto:a@b.nl", true, 0, host::NewWindowDecision::deny, true},
      {"mailto:a@b.nl", false, 0, host::NewWindowDecision::deny, false},
      {"tel:1", true, 0, host::NewWindowDecision::deny, false},
  };
  for (const auto& c : cases) {
    testing::FakeHost host;
    const host::NewWindowRequest request{c.target, c.gesture, c.windows_open};
    EXPECT_EQ(decide_new_window(host, request), c.decision)
        << c.target << " gesture " << c.gesture << " open " << c.windows_open;
    EXPECT_EQ(host.opened_externally.size(), c.handed_over ? 1u : 0u) << c.target;
  }
}

TEST(DashboardPath, Check) {
  for (const char* accepted : {"/dashboard/", "/", "//evil.example/x", "/../../etc"}) {
    EXPECT_TRUE(check_dashboard_path(accepted).ok()) << accepted;
  }
  for (const char* refused : {"", "dashboard/", "https://portaal.velunor.nl/dashboard/", " /x"}) {
    auto checked = check_dashboard_path(refused);
    ASSERT_FALSE(checked.ok()) << refused;
    EXPECT_EQ(checked.error(), "path must be a dashboard path");
  }
}

TEST(DashboardPath, ResolveStaysOnThePortalOrigin) {
  const auto portal = *url::parse("https://portaal.velunor.nl/dashboard/");
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"/orders?id=7#top", "https://portaal.velunor.nl/orders?id=7#top"},
      {"/a/../b", "https://portaal.velunor.nl/b"},
      {"//evil.example/x", "https://portaal.velunor.nl/dashboard/"},
      {"//portaal.velunor.nl/x", "https://portaal.velunor.nl/x"},
      {"//portaal.velunor.nl:444/x", "https://portaal.velunor.nl/dashboard/"},
      {"/\\evil.example/x", "https://portaal.velunor.nl/dashboard/"},
      {"http://[::1", "https://portaal.velunor.nl/dashboard/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_page_url_against(c.path, portal).href(), c.expected) << c.path;
  }
}

}  // namespace
}  // namespace velunor::shell
