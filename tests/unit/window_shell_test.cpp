#include "shell/window_shell.h"

#include <gtest/gtest.h>

#include "fake_host.h"

namespace velunor::shell {
namespace {

using host::LogicalPosition;
using host::LogicalSize;
using host::WindowEventKind;
using testing::FakeHost;

class WindowShellTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("VELUNOR_PORTAL_URL"); }
  app::AppHandle app() { return app::AppHandle{host, state}; }
  void build(const std::string& label) {
    ASSERT_TRUE(build_portal_window(app(), label, std::nullopt).ok());
    host.calls.clear();
  }
  std::string last_script(const std::string& view) {
    auto scripts = host.scripts_in(view);
    return scripts.empty() ? "" : scripts.back();
  }
  FakeHost host;
  app::SharedState state;
};

TEST_F(WindowShellTest, MainWindowAtScaleOneAndAHalfLaysOutBarAndPage) {
  host.next_scale_factor = 1.5;
  build("main");
  const auto& window = host.windows.at("main");
  EXPECT_EQ(window.inner, (host::PhysicalSize{2160, 1350}));
  EXPECT_EQ(window.options.title, "Velunor");
  EXPECT_FALSE(window.options.decorations);
  EXPECT_EQ(window.options.min_inner_size, (LogicalSize{900, 500}));
  const auto& bar = host.views.at("main-bar");
  const auto& page = host.views.at("main-page");
  EXPECT_EQ(bar.position, (LogicalPosition{0, 0}));
  EXPECT_EQ(bar.size, (LogicalSize{1440, 36}));
  EXPECT_EQ(page.position, (LogicalPosition{0, 36}));
  EXPECT_EQ(page.size, (LogicalSize{1440, 864}));
}

TEST_F(WindowShellTest, ViewsCarryTheirContentScriptsAndHooks) {
  build("main");
  const auto& bar = host.views.at("main-bar").options;
  const auto& page = host.views.at("main-page").options;
  EXPECT_EQ(bar.content.kind, host::ViewContent::Kind::packaged);
  EXPECT_EQ(bar.content.location, "index.html");
  EXPECT_EQ(bar.startup_script, "window.__VELUNOR_POPOUT__ = false;");
  EXPECT_TRUE(bar.host_handles_file_drop);
  EXPECT_FALSE(bar.hooks.navigation);
  EXPECT_EQ(page.content.location, "https://portaal.velunor.nl/dashboard/");
  EXPECT_EQ(page.startup_script,
            "window.__VELUNOR_DESKTOP__ = "
            "Object.freeze({\"platform\":\"linux\",\"popout\":false,\"version\":\"0.3.1\"});");
  EXPECT_FALSE(page.host_handles_file_drop);
  EXPECT_TRUE(page.hooks.navigation && page.hooks.new_window && page.hooks.title_changed);
}

TEST_F(WindowShellTest, PopoutWindowUsesItsSizesFlagAndDashboardPath) {
  setenv("VELUNOR_PORTAL_URL", "http://localhost:8080/dashboard/", 1);
  ASSERT_TRUE(build_portal_window(app(), "popout-3", "/orders/7?tab=2").ok());
  const auto& window = host.windows.at("popout-3");
  EXPECT_EQ(window.options.inner_size, (LogicalSize{900, 820}));
  EXPECT_EQ(window.options.min_inner_size, (LogicalSize{420, 500}));
  EXPECT_EQ(host.views.at("popout-3-bar").options.startup_script,
            "window.__VELUNOR_POPOUT__ = true;");
  EXPECT_NE(host.views.at("popout-3-page").options.startup_script.find("\"popout\":true"),
            std::string::npos);
  EXPECT_EQ(host.views.at("popout-3-page").url, "http://localhost:8080/orders/7?tab=2");
  unsetenv("VELUNOR_PORTAL_URL");
}

TEST_F(WindowShellTest, BuildReturnsTheFirstHostError) {
  for (const char* operation : {"create_window", "inner_size", "scale_factor", "add_view"}) {
    FakeHost failing;
    failing.failing_operations = {operation};
    auto built = build_portal_window(app::AppHandle{failing, state}, "main", std::nullopt);
    ASSERT_FALSE(built.ok()) << operation;
    EXPECT_EQ(built.error(), std::string(operation) + " failed");
    EXPECT_EQ(failing.views.count("main-page"), 0u) << operation;
  }
}

TEST_F(WindowShellTest, ResizeAndScaleChangesLayOutAgainAndTellTheBar) {
  build("main");
  for (auto kind : {WindowEventKind::resized, WindowEventKind::scale_factor_changed}) {
    auto& window = host.windows.at("main");
    window.scale = 2.0;
    window.inner = {1800, 1000};
    host.fire("main", kind);
    EXPECT_EQ(host.views.at("main-bar").size, (LogicalSize{900, 36}));
    EXPECT_EQ(host.views.at("main-page").size, (LogicalSize{900, 464}));
    EXPECT_EQ(last_script("main-bar"),
              "window.velunorBar?.setWindowState({\"fullscreen\":false,\"maximized\":false,"
              "\"popout\":false})");
  }
}

TEST_F(WindowShellTest, PageHeightNeverGoesBelowZero) {
  build("main");
  host.windows.at("main").inner = {1000, 20};
  layout_views(app(), "main");
  EXPECT_EQ(host.views.at("main-page").size, (LogicalSize{1000, 0}));
}

TEST_F(WindowShellTest, PushWindowStateReportsStateAndTreatsFailedQueriesAsFalse) {
  build("popout-1");
  host.windows.at("popout-1").maximized = true;
  push_window_state(app(), "popout-1");
  EXPECT_EQ(last_script("popout-1-bar"),
            "window.velunorBar?.setWindowState({\"fullscreen\":false,\"maximized\":true,"
            "\"popout\":true})");
  host.failing_operations = {"is_maximized", "is_fullscreen"};
  host.windows.at("popout-1").fullscreen = true;
  push_window_state(app(), "popout-1");
  EXPECT_EQ(last_script("popout-1-bar"),
            "window.velunorBar?.setWindowState({\"fullscreen\":false,\"maximized\":false,"
            "\"popout\":true})");
}

TEST_F(WindowShellTest, ClosingTheMainWindowHidesItAndClosingAPopoutCloses) {
  build("main");
  build("popout-1");
  EXPECT_TRUE(host.fire("main", WindowEventKind::close_requested));
  EXPECT_FALSE(host.windows.at("main").visible);
  EXPECT_FALSE(host.fire("popout-1", WindowEventKind::close_requested));
  EXPECT_EQ(host.windows.count("popout-1"), 0u);
  host.failing_operations = {"hide"};
  host.windows.at("main").visible = true;
  EXPECT_TRUE(host.fire("main", WindowEventKind::close_requested));
}

TEST_F(WindowShellTest, OtherWindowEventsAreIgnored) {
  build("main");
  for (auto kind : {WindowEventKind::moved, WindowEventKind::focused, WindowEventKind::destroyed,
                    WindowEventKind::theme_changed, WindowEventKind::file_drop}) {
    host.fire("main", kind);
  }
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(WindowShellTest, TitleHookSetsWindowTitleAndTellsTheBarAsJson) {
  build("main");
  const std::string title = "Orders \"7\" </script>\\\n\xE2\x80\xA8";
  host.views.at("main-page").options.hooks.title_changed(title);
  EXPECT_EQ(host.windows.at("main").title, title);
  EXPECT_EQ(last_script("main-bar"),
            "window.velunorBar?.setTitle(\"Orders \\\"7\\\" </script>\\\\\\n\xE2\x80\xA8\")");
}

TEST_F(WindowShellTest, BarThatFinishesLoadingIsToldStateAndCurrentTitle) {
  build("main");
  host.windows.at("main").maximized = true;
  host.views.at("main-page").title = "Velunor - Portaal - Orders";
  const auto& hook = host.views.at("main-bar").options.hooks.page_load;
  hook("main-bar", host::PageLoadPhase::started, "velunor://localhost/index.html");
  EXPECT_TRUE(host.scripts_in("main-bar").empty());
  hook("main-bar", host::PageLoadPhase::finished, "velunor://localhost/index.html");
  EXPECT_EQ(host.scripts_in("main-bar"),
            (std::vector<std::string>{
                "window.velunorBar?.setWindowState({\"fullscreen\":false,\"maximized\":true,"
                "\"popout\":false})",
                "window.velunorBar?.setTitle(\"Velunor - Portaal - Orders\")"}));
}

TEST_F(WindowShellTest, TitleHookWithoutBarStillSetsWindowTitle) {
  build("main");
  host.views.erase("main-bar");
  on_page_title_changed(app(), "main", "Velunor - Portaal - Orders");
  EXPECT_EQ(host.windows.at("main").title, "Velunor - Portaal - Orders");
  host.windows.erase("main");
  on_page_title_changed(app(), "main", "gone");  // no window: nothing happens
}

TEST_F(WindowShellTest, PortalNavRunsTheScriptAndFocusesThePage) {
  setenv("VELUNOR_PORTAL_URL", " http://127.0.0.1:9000/dashboard/ ", 1);
  build("main");
  struct Case {
    const char* action;
    const char* script;  // nullptr: nothing happens
  };
  const Case cases[] = {
      {"back", "history.back()"},
      {"forward", "history.forward()"},
      {"reload", "location.reload()"},
      {"home", "location.href = \"http://127.0.0.1:9000/dashboard/\""},
      {"Back", nullptr},
      {"", nullptr},
      {"close", nullptr},
  };
  for (const auto& c : cases) {
    host.calls.clear();
    host.views.at("main-page").scripts.clear();
    portal_nav(app(), "main", c.action);
    if (c.script == nullptr) {
      EXPECT_TRUE(host.calls.empty()) << c.action;
      continue;
    }
    EXPECT_EQ(host.scripts_in("main-page"), std::vector<std::string>{c.script}) << c.action;
    EXPECT_EQ(host.calls.back(), "focus_view main-page") << c.action;
  }
  unsetenv("VELUNOR_PORTAL_URL");
}

TEST_F(WindowShellTest, PortalNavWithoutPageViewDoesNothing) {
  build("main");
  host.views.erase("main-page");
  portal_nav(app(), "main", "reload");
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(WindowShellTest, WindowActionTable) {
  struct Case {
    const char* window;
    const char* action;
    bool maximized_before;
    bool fullscreen_before;
    const char* failing;
    std::vector<std::string> expected_calls;
  };
  const std::string state_main = "run_script main-bar";
  const std::vector<std::string> fullscreen_on_then_layout = {"is_fullscreen main",
                                                              "fullscreen_on main",
                                                              "inner_size main",
                                                              "scale_factor main",
                                                              "set_view_position main-bar",
                                                              "set_view_size main-bar",
                                                              "set_view_position main-page",
                                                              "set_view_size main-page",
                                                              "is_maximized main",
                                                              "is_fullscreen main",
                                                              state_main};
  const std::vector<Case> cases = {
      {"main",
       "minimize",
       false,
       false,
       "",
       {"minimize main", "is_maximized main", "is_fullscreen main", state_main}},
      {"main",
       "maximize",
       false,
       false,
       "",
       {"is_maximized main", "maximize main", "is_maximized main", "is_fullscreen main",
        state_main}},
      {"main",
       "maximize",
       true,
       false,
       "",
       {"is_maximized main", "unmaximize main", "is_maximized main", "is_fullscreen main",
        state_main}},
      {"main",
       "maximize",
       true,
       false,
       "is_maximized",
       {"is_maximized main", "maximize main", "is_maximized main", "is_fullscreen main",
        state_main}},
      {"main", "fullscreen", false, false, "", fullscreen_on_then_layout},
      {"main", "fullscreen", false, true,
       "is_fullscreen",  // a failed query counts as off: switch it on
       fullscreen_on_then_layout},
      {"main",
       "close",
       false,
       false,
       "",
       {"hide main", "is_maximized main", "is_fullscreen main", state_main}},
      {"main", "shrink", false, false, "", {"is_maximized main", "is_fullscreen main", state_main}},
      {"main",
       "minimize",
       false,
       false,
       "minimize",
       {"minimize main", "is_maximized main", "is_fullscreen main", state_main}},
      {"popout-2",
       "close",
       false,
       false,
       "",
       {"ask_pages_to_close popout-2-page", "close popout-2"}},
  };
  for (const auto& c : cases) {
    FakeHost fresh;
    app::AppHandle handle{fresh, state};
    ASSERT_TRUE(build_portal_window(handle, c.window, std::nullopt).ok());
    fresh.windows.at(c.window).maximized = c.maximized_before;
    fresh.windows.at(c.window).fullscreen = c.fullscreen_before;
    fresh.calls.clear();
    if (*c.failing) fresh.failing_operations = {c.failing};
    window_action(handle, c.window, c.action);
    EXPECT_EQ(fresh.calls, c.expected_calls) << c.window << " " << c.action;
  }
}

TEST_F(WindowShellTest, FullscreenTwiceReturnsToFormerState) {
  build("main");
  window_action(app(), "main", "fullscreen");
  EXPECT_TRUE(host.windows.at("main").fullscreen);
  window_action(app(), "main", "fullscreen");
  EXPECT_FALSE(host.windows.at("main").fullscreen);
}

TEST_F(WindowShellTest, CloseActionOnPopoutRemovesTheWindow) {
  build("popout-2");
  window_action(app(), "popout-2", "close");
  EXPECT_EQ(host.windows.count("popout-2"), 0u);
  EXPECT_EQ(host.views.count("popout-2-page"), 0u);
}

}  // namespace
}  // namespace velunor::shell
