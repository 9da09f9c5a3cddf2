// Phone links on the command line, and the second start's handling.

#include "app/phone_links.h"

#include <gtest/gtest.h>

#include "bridge/page_bridge.h"
#include "fake_host.h"
#include "fake_portal_page.h"
#include "shell/window_shell.h"

namespace velunor::app {
namespace {

using nlohmann::json;
using testing::FakeHost;

TEST(PhoneNumberFromArgs, FindsTheFirstLinkAndKeepsOnlyDigitsAndPlus) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> number;
  };
  const std::string program = "/usr/bin/velunor-portal";
  const std::vector<Case> cases = {
      {{program, "TEL:+31 (20) 555-0100"}, "+31205550100"},
      {{program, "CallTo://+31 20 555 0100"}, "+31205550100"},
      {{program, "tel:%2B31205550100"}, "+31205550100"},
      {{program, "tel:%2b31"}, "+31"},
      {{program, "tel:0205550100;phone-context=+31;ext=7"}, "0205550100"},
      {{program, "tel:", "tel:123"}, "123"},
      {{program, "tel:;456", "callto:789"}, "789"},
      {{program, "--minimized", "tel:111", "tel:222"}, "111"},
      {{"tel:999"}, std::nullopt},
      {{"tel:999", "tel:1"}, "1"},
      {{program}, std::nullopt},
      {{}, std::nullopt},
      {{program, "https://portal.example/tel:123", "sip:123"}, std::nullopt},
      {{program, "tel:abc-def"}, std::nullopt},
      // Malformed escapes stay literal; the filter keeps their digits.
      {{program, "tel:%G1%2"}, "12"},
      {{program, "tel:%%31"}, "1"},
      // The sign reads like a number parse: "+5" is the byte 5, "-5" is not.
      {{program, "tel:1%+52"}, "12"},
      {{program, "tel:1%-52"}, "152"},
      // Escapes are decoded before the cut at ";" and the slashes.
      {{program, "tel:%3B1", "tel:%2F%2F2;3"}, "2"},
      // Two bytes that are part of a longer character do not read as a byte.
      {{program,
        "tel:1%\xC3\xA9"
        "2"},
       "12"},
      {{program,
        "tel:1%3\xE2\x82\xAC"
        "2"},
       "132"},
      // Decoded bytes that are not UTF-8 become U+FFFD and are dropped.
      {{program, "tel:%FF1%C3"}, "1"},
      // Only ASCII digits count; the prefix test lower-cases ASCII only.
      {{program, "tel:\xD9\xA1\xD9\xA2"}, std::nullopt},
      {{program, "TEL\xC4\xB0:1", "tel:2"}, "2"},
      // An argument that is not UTF-8 text is skipped.
      {{program, "tel:1\xFF", "tel:3"}, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(phone_number_from_args(c.args), c.number);
  }
}

class SecondStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VELUNOR_PORTAL_URL");
    ASSERT_TRUE(shell::build_portal_window(app(), "main", std::nullopt).ok());
    host.windows.at("main").visible = false;
    host.windows.at("main").minimized = true;
    host.calls.clear();
  }
  AppHandle app() { return AppHandle{host, state}; }
  std::vector<std::string> window_calls() {
    std::vector<std::string> calls;
    for (const std::string& call : host.calls) {
      if (call.ends_with(" main")) calls.push_back(call);
    }
    return calls;
  }

  FakeHost host;
  SharedState state;
  const std::vector<std::string> kFront = {"unminimize main", "show main", "set_focus main"};
};

TEST_F(SecondStartTest, WithoutALinkOnlyBringsTheMainWindowForward) {
  on_second_instance(app(), {"/usr/bin/velunor-portal", "--flag"}, "/home/user");
  EXPECT_EQ(window_calls(), kFront);
  EXPECT_TRUE(host.windows.at("main").visible);
  EXPECT_FALSE(host.windows.at("main").minimized);
  EXPECT_TRUE(host.windows.at("main").focused);
  EXPECT_EQ(state.main_page.pending_count(), 0u);
}

TEST_F(SecondStartTest, WithALinkBringsTheWindowForwardAndDialsOnceReady) {
  on_second_instance(app(), {"/usr/bin/velunor-portal", "callto://+31 (20) 555-0100"}, "/");
  EXPECT_EQ(window_calls(), kFront);
  EXPECT_TRUE(host.scripts_in("main-page").empty());
  testing::FakePortalPage page(host, app());
  page.open_document();
  page.declare_ready();
  page.run_deliveries();
  const nlohmann::json expected = {{"type", "dial"}, {"number", "+31205550100"}};
  EXPECT_EQ(page.received(), std::vector<nlohmann::json>{expected});
}

TEST_F(SecondStartTest, EveryRefusalIsIgnoredAndAMissingWindowStillDials) {
  host.failing_operations = {"unminimize", "show", "set_focus"};
  dial_from_args(app(), {"/p", "tel:1"});
  EXPECT_EQ(window_calls(), kFront);

  host.windows.erase("main");
  host.calls.clear();
  dial_from_args(app(), {"/p", "tel:2"});
  EXPECT_TRUE(window_calls().empty());
  EXPECT_EQ(state.main_page.pending_count(), 2u);
}

TEST_F(SecondStartTest, ArgumentsWithoutALinkTouchNothingAtStart) {
  dial_from_args(app(), {"/p", "tel:;1", "--x"});
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(state.main_page.pending_count(), 0u);
}

}  // namespace
}  // namespace velunor::app
