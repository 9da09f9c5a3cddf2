// The tray: its settings and menu, and what its events ask of the host.

#include "app/tray.h"

#include <gtest/gtest.h>

#include "app/phone_links.h"
#include "app/setup.h"
#include "fake_host.h"
#include "shell/window_shell.h"

namespace velunor::app {
namespace {

using host::ButtonState;
using host::MouseButton;
using host::TrayIconEvent;
using testing::FakeHost;

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VELUNOR_PORTAL_URL");
    ASSERT_TRUE(setup(AppHandle{host, state}).ok());
  }
  const host::TrayOptions& tray() { return host.trays.at("velunor").options; }
  // The main window hidden in the tray, then the event.
  std::vector<std::string> calls_after(const std::function<void()>& event) {
    host.windows.at("main").visible = false;
    host.calls.clear();
    event();
    return host.calls;
  }
  FakeHost host;
  SharedState state;
};

TEST_F(TrayTest, SetUpMakesTheTrayAfterTheNotificationWindow) {
  EXPECT_EQ(tray().tooltip, "Velunor");
  EXPECT_FALSE(tray().menu_on_left_click);
  std::vector<std::pair<std::string, std::string>> menu;
  for (const host::TrayMenuItem& item : tray().menu) {
    EXPECT_TRUE(item.enabled);
    EXPECT_FALSE(item.accelerator);
    menu.emplace_back(item.id, item.text);
  }
  EXPECT_EQ(menu, (std::vector<std::pair<std::string, std::string>>{
                      {"open", "Velunor openen"},
                      {"phone-links", "Telefoonlinks met Velunor openen\u2026"},
                      {"", ""},
                      {"quit", "Afsluiten"}}));
  const auto at = [&](const char* call) {
    return std::find(host.calls.begin(), host.calls.end(), call) - host.calls.begin();
  };
  EXPECT_LT(at("create_window toast"), at("create_tray velunor"));
}

TEST_F(TrayTest, MenuItems) {
  const std::vector<std::string> show = {"unminimize main", "show main", "set_focus main"};
  EXPECT_EQ(calls_after([&] { tray().on_menu("open"); }), show);
  EXPECT_TRUE(calls_after([&] { tray().on_menu("phone-links"); }).empty());
  EXPECT_EQ(host.phone_link_offers, 1);
  EXPECT_FALSE(host.windows.at("main").visible) << "the windows stay as they are";
  for (const char* other : {"Open", "QUIT", "", "separator"}) {
    EXPECT_TRUE(calls_after([&] { tray().on_menu(other); }).empty()) << other;
  }
  EXPECT_FALSE(host.exit_code);
  tray().on_menu("quit");
  EXPECT_EQ(host.exit_code, 0);
}

TEST_F(TrayTest, AfsluitenEndsTheProgramOnlyOnceEveryPortalPageAgrees) {
  ASSERT_TRUE(shell::build_portal_window(AppHandle{host, state}, "popout-10", "/b").ok());
  ASSERT_TRUE(shell::build_portal_window(AppHandle{host, state}, "popout-2", "/a").ok());
  host.hold_page_answers = true;
  tray().on_menu("quit");
  ASSERT_EQ(host.page_questions.size(), 1u);
  // The notification window and the title bars hold no work of the user's.
  EXPECT_EQ(host.page_questions.front().views,
            (std::vector<std::string>{"main-page", "popout-2-page", "popout-10-page"}));
  EXPECT_FALSE(host.exit_code) << "ended before the pages answered";

  // The user stays on a page: everything goes on as it was.
  host.page_questions.front().answer(false);
  host.page_questions.clear();
  EXPECT_FALSE(host.exit_code);
  for (const char* window : {"main", "popout-2", "popout-10", "toast"}) {
    EXPECT_TRUE(host.has_window(window)) << window;
  }

  tray().on_menu("quit");
  ASSERT_EQ(host.page_questions.size(), 1u);
  host.page_questions.front().answer(true);
  EXPECT_EQ(host.exit_code, 0);
}

TEST_F(TrayTest, OnlyALeftButtonComingUpShowsTheMainWindow) {
  using Kind = TrayIconEvent::Kind;
  struct Case {
    TrayIconEvent event;
    bool shows;
  };
  const Case cases[] = {
      {{Kind::click, MouseButton::left, ButtonState::up}, true},
      {{Kind::click, MouseButton::left, ButtonState::down}, false},
      {{Kind::click, MouseButton::right, ButtonState::up}, false},
      {{Kind::click, MouseButton::right, ButtonState::down}, false},
      {{Kind::click, MouseButton::middle, ButtonState::up}, false},
      {{Kind::double_click, MouseButton::left, ButtonState::up}, false},
      {{Kind::enter, MouseButton::left, ButtonState::up}, false},
      {{Kind::move, MouseButton::left, ButtonState::up}, false},
      {{Kind::leave, MouseButton::left, ButtonState::up}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.event.kind) * 100 + static_cast<int>(c.event.button) * 10 +
                 static_cast<int>(c.event.state));
    calls_after([&] { tray().on_icon(c.event); });
    EXPECT_EQ(host.windows.at("main").visible, c.shows);
  }
  // Minimised: a left click restores it.
  host.windows.at("main").minimized = true;
  tray().on_icon({Kind::click, MouseButton::left, ButtonState::up});
  EXPECT_FALSE(host.windows.at("main").minimized);
}

TEST_F(TrayTest, ClosingTheMainWindowHidesItWithATrayAndMinimisesItWithout) {
  EXPECT_TRUE(host.fire("main", host::WindowEventKind::close_requested));
  EXPECT_FALSE(host.windows.at("main").visible);
  host.windows.at("main").visible = true;
  host.tray_host = false;
  EXPECT_TRUE(host.fire("main", host::WindowEventKind::close_requested));
  EXPECT_TRUE(host.windows.at("main").visible);
  EXPECT_TRUE(host.windows.at("main").minimized);
}

TEST_F(TrayTest, QuitFromTheDesktopEntryEndsTheProgram) {
  FakeHost later;
  SharedState later_state;
  later.args = {"/usr/bin/velunor-portal", "--quit"};
  ASSERT_TRUE(setup(AppHandle{later, later_state}).ok());
  EXPECT_EQ(later.exit_code, 0);
  EXPECT_TRUE(later.windows.empty()) << "a start that only quits shows nothing";

  on_second_instance(AppHandle{host, state}, {"/usr/bin/velunor-portal", "--quit"}, "/");
  EXPECT_EQ(host.exit_code, 0);
}

}  // namespace
}  // namespace velunor::app
