// The notification window: cards from the portal's reports, scripts held
// until the page is ready, placement at the bottom right of the work area,
// and the cards' actions.

#include "toast/notification_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/setup.h"
#include "bridge/page_bridge.h"
#include "commands/commands.h"
#include "fake_host.h"
#include "fake_portal_page.h"
#include "shell/window_shell.h"
#include "toast_scripts.h"

namespace velunor::toast {
namespace {

using nlohmann::json;
using testing::FakeHost;
using testing::FakeView;
using testing::FakeWindow;

constexpr std::string_view kAdd = testing::kToastAdd;

class NotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VELUNOR_PORTAL_URL");
    ASSERT_TRUE(app::setup(app()).ok());
    main_page.open_document();
    // The user is elsewhere: the main window is shown but has no focus.
    host.windows.at("main").focused = false;
  }

  app::AppHandle app() { return app::AppHandle{host, state}; }

  // Calls a command the way the host's handler would, from `view`.
  std::string call(const std::string& name, const json& args,
                   const std::string& view = "main-page") {
    if (name == "desktop_ready" && view == "main-page") {
      main_page.declare_ready();
      return "";
    }
    const std::string window = view == "toast" ? "toast" : view.substr(0, view.rfind('-'));
    std::string error;
    int replies = 0;
    commands::handle_command(app(), {name, args, {view, window}}, [&](Result<json> answer) {
      ++replies;
      if (!answer) error = answer.error();
    });
    EXPECT_EQ(replies, 1);
    return error;
  }

  void page_ready() { call("toast_ready", json::object(), "toast"); }

  std::vector<json> added_cards() const { return testing::added_cards(host); }

  // The desktop events the main page received since the last look.
  std::vector<json> events() {
    main_page.run_deliveries();
    return main_page.take_received();
  }

  FakeHost host;
  app::SharedState state;
  testing::FakePortalPage main_page{host, app()};
};

TEST_F(NotificationTest, SetUpMakesTheWindowHiddenOnTopOutOfTheTaskbarAndNotFocusable) {
  const FakeWindow& window = host.windows.at("toast");
  EXPECT_EQ(window.options.title, "Velunor meldingen");
  EXPECT_EQ(window.options.inner_size, (host::LogicalSize{380, 120}));
  EXPECT_FALSE(window.visible);
  EXPECT_FALSE(window.options.decorations);
  EXPECT_FALSE(window.options.resizable);
  EXPECT_TRUE(window.options.always_on_top);
  EXPECT_TRUE(window.options.skip_taskbar);
  EXPECT_FALSE(window.focusable);
  // A close from the window manager (Alt+F4) leaves it, and its page, alone.
  EXPECT_TRUE(host.fire("toast", host::WindowEventKind::close_requested));
  ASSERT_TRUE(host.has_view("toast"));
  const FakeView& view = host.views.at("toast");
  EXPECT_EQ(view.window, "toast");
  EXPECT_EQ(view.options.content.kind, host::ViewContent::Kind::packaged);
  EXPECT_EQ(view.url, "toast.html");
  EXPECT_TRUE(view.options.fill_window);
  // After the main window, before anything else the set-up step makes.
  const auto created = std::find(host.calls.begin(), host.calls.end(), "create_window toast");
  EXPECT_LT(std::find(host.calls.begin(), host.calls.end(), "create_window main"), created);
}

TEST_F(NotificationTest, ReportsBecomeCardRecords) {
  struct Case {
    const char* name;
    const char* command;
    const char* args;
    const char* card;
  };
  const Case cases[] = {
      {"name and number", "desktop_call",
       R"({"call":{"callId":"c1","state":"ringing","fromNumber":"+31205550100",
           "callerName":"  Ada ","lineLabel":"Verkoop"}})",
       R"({"id":"call:c1","kind":"call","callId":"c1","title":"  Ada ",
           "number":"+31205550100","line":"Verkoop"})"},
      {"blank name falls back to the number", "desktop_call",
       R"({"call":{"callId":"c2","state":"ringing","fromNumber":"0612","callerName":" \t\u3000"}})",
       R"({"id":"call:c2","kind":"call","callId":"c2","title":"0612","number":"0612","line":null})"},
      {"blank name, no number", "desktop_call",
       R"({"call":{"callId":"c3","state":"ringing","callerName":"   "}})",
       R"({"id":"call:c3","kind":"call","callId":"c3","title":"Onbekend nummer","number":"",
           "line":null})"},
      {"empty number, absent name", "desktop_call",
       R"({"call":{"callId":"c4","state":"ringing","fromNumber":"","callerName":null}})",
       R"({"id":"call:c4","kind":"call","callId":"c4","title":"Onbekend nummer","number":"",
           "line":null})"},
      {"notice, optionals absent", "desktop_notify",
       R"({"notice":{"id":"n1","title":"Nieuwe order","text":null}})",
       R"({"id":"notice:n1","kind":"notice","category":null,"title":"Nieuwe order","text":null,
           "href":null,"conversationId":null})"},
      {"notice with everything", "desktop_notify",
       R"({"notice":{"id":"n2","category":"order","title":"T","text":"\"q\" \\ <b>",
           "href":"/orders/7","extra":1}})",
       R"({"id":"notice:n2","kind":"notice","category":"order","title":"T","text":"\"q\" \\ <b>",
           "href":"/orders/7","conversationId":null})"},
      {"whatsapp", "desktop_notify",
       R"({"notice":{"id":"w1","title":"Bram","text":"Hoi","whatsappConversationId":"conv-9"}})",
       R"({"id":"notice:w1","kind":"whatsapp","category":null,"title":"Bram","text":"Hoi",
           "href":null,"conversationId":"conv-9"})"},
  };
  page_ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.views.at("toast").scripts.clear();
    EXPECT_EQ(call(c.command, json::parse(c.args)), "");
    const std::vector<json> cards = added_cards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0], json::parse(c.card));
    // The script carries the card in the page's field order.
    EXPECT_EQ(host.scripts_in("toast")[0],
              std::string(kAdd) + nlohmann::ordered_json::parse(c.card).dump() + ")");
  }
}

TEST_F(NotificationTest, ReportsShowNothingWhileTheUserLooksAtTheMainWindow) {
  page_ready();
  const json ringing = json::parse(R"({"call":{"callId":"7","state":"ringing"}})");
  const json notice = json::parse(R"({"notice":{"id":"1","title":"T"}})");

  host.windows.at("main").focused = true;
  call("desktop_call", ringing);
  call("desktop_notify", notice);
  EXPECT_TRUE(host.scripts_in("toast").empty());
  // Any other state removes the card, focused or not.
  call("desktop_call", json::parse(R"({"call":{"callId":"7","state":"Ringing"}})"));
  EXPECT_EQ(host.scripts_in("toast"),
            std::vector<std::string>{R"(window.velunorToast?.remove("call:7"))"});

  // Hidden in the tray, minimised, or shown without the focus: cards show.
  for (auto change :
       {+[](FakeWindow& w) { w.visible = false; }, +[](FakeWindow& w) { w.minimized = true; },
        +[](FakeWindow& w) { w.focused = false; }}) {
    FakeWindow& main = host.windows.at("main");
    main.visible = true;
    main.minimized = false;
    main.focused = true;
    change(main);
    host.views.at("toast").scripts.clear();
    call("desktop_call", ringing);
    call("desktop_notify", notice);
    EXPECT_EQ(added_cards().size(), 2u);
  }
}

TEST_F(NotificationTest, ForegroundQueryFailuresCountAsNotInFront) {
  struct Case {
    const char* failing;
    bool in_front;
  };
  host.windows.at("main").focused = true;
  for (const Case& c : {Case{"", true}, Case{"is_visible", false}, Case{"is_focused", false},
                        Case{"is_minimized", true}}) {
    SCOPED_TRACE(c.failing);
    host.failing_operations = {c.failing};
    EXPECT_EQ(main_window_in_foreground(host), c.in_front);
  }
  host.failing_operations.clear();
  host.windows.erase("main");
  EXPECT_FALSE(main_window_in_foreground(host));
}

TEST_F(NotificationTest, ReportsFromOtherViewsAreIgnored) {
  ASSERT_TRUE(shell::build_portal_window(app(), "popout-1", std::nullopt).ok());
  page_ready();
  call("desktop_call", json::parse(R"({"call":{"callId":"1","state":"ringing"}})"),
       "popout-1-page");
  call("desktop_notify", json::parse(R"({"notice":{"id":"1","title":"T"}})"), "main-bar");
  call("desktop_reply_result", {{"id", "notice:1"}, {"ok", true}}, "popout-1-page");
  EXPECT_TRUE(host.scripts_in("toast").empty());
  // Argument errors are still the host's errors.
  EXPECT_EQ(call("desktop_reply_result", {{"id", "notice:1"}, {"ok", "true"}}),
            "invalid args `ok` for command `desktop_reply_result`: expected a boolean");
}

TEST_F(NotificationTest, ScriptsWaitForThePageAndRunInOrderOnceItIsReady) {
  call("desktop_notify", json::parse(R"({"notice":{"id":"1","title":"A"}})"));
  call("desktop_call", json::parse(R"({"call":{"callId":"2","state":"ended"}})"));
  call("desktop_reply_result", {{"id", "notice:1"}, {"ok", false}});
  EXPECT_TRUE(host.scripts_in("toast").empty());

  page_ready();
  const std::vector<std::string> expected = {
      R"(window.velunorToast?.add({"id":"notice:1","kind":"notice","category":null,"title":"A","text":null,"href":null,"conversationId":null}))",
      R"(window.velunorToast?.remove("call:2"))",
      R"(window.velunorToast?.replyResult("notice:1", false))",
  };
  EXPECT_EQ(host.scripts_in("toast"), expected);

  // Ready stays ready. A second toast_ready comes from a new document: it
  // gets the card still shown, and none of the held scripts runs again.
  page_ready();
  call("desktop_reply_result", {{"id", "notice:1"}, {"ok", true}});
  ASSERT_EQ(host.scripts_in("toast").size(), 5u);
  EXPECT_EQ(host.scripts_in("toast")[3], expected[0]);
  EXPECT_EQ(host.scripts_in("toast")[4], R"(window.velunorToast?.replyResult("notice:1", true))");
}

// The cards kept for a page that loads again after its renderer died: a
// report or action from a view, in the order given, then the death, the
// window's state, and the cards the new page is given: id, text, draft.
struct Step {
  std::string view;
  std::string command;
  std::string args;
};
struct CardsAgainCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> cards_again;
};

Step ringing(const std::string& call_id, const std::string& state = "ringing") {
  return {"main-page", "desktop_call",
          R"({"call":{"callId":")" + call_id + R"(","state":")" + state + R"("}})"};
}
Step notice(const std::string& id, const std::string& extra = "") {
  return {"main-page", "desktop_notify",
          R"({"notice":{"id":")" + id + R"(","title":"T")" + extra + "}}"};
}
Step whatsapp(const std::string& id) {
  return notice(id, R"(,"whatsappConversationId":"c")");
}
Step act(const std::string& action, const std::string& id, const std::string& extra = "") {
  return {"toast", "toast_action",
          R"({"input":{"action":")" + action + R"(","id":")" + id + '"' + extra + "}}"};
}

class CardsAgainTest : public NotificationTest,
                       public ::testing::WithParamInterface<CardsAgainCase> {};

TEST_P(CardsAgainTest, ANewPageGetsTheCardsStillShown) {
  SCOPED_TRACE(GetParam().name);
  page_ready();
  for (const Step& step : GetParam().steps) {
    EXPECT_EQ(call(step.command, json::parse(step.args), step.view), "") << step.args;
  }
  call("toast_resize", {{"height", 120}}, "toast");
  host.windows.at("toast").focusable = true;
  host.crash_renderer("toast");
  EXPECT_FALSE(host.windows.at("toast").visible) << "no empty box while the page loads";
  EXPECT_FALSE(host.windows.at("toast").focusable);

  host.views.at("toast").scripts.clear();
  page_ready();
  std::vector<std::string> again;
  for (const json& card : added_cards()) {
    std::string shown = card["id"];
    if (card.contains("text") && card["text"].is_string()) shown += " " + card["text"].dump();
    if (card.contains("draft")) shown += " draft " + card["draft"].dump();
    again.push_back(shown);
  }
  EXPECT_EQ(again, GetParam().cards_again);
  EXPECT_EQ(host.scripts_in("toast").size(), again.size()) << "the cards and nothing else";
}

INSTANTIATE_TEST_SUITE_P(
    NotificationTest, CardsAgainTest,
    ::testing::Values(
        CardsAgainCase{"in the order they came",
                       {ringing("1"), notice("n1"), ringing("2")},
                       {"call:1", "notice:n1", "call:2"}},
        CardsAgainCase{"one added again keeps its place",
                       {notice("n1"), notice("n2"), notice("n1", R"(,"text":"nieuw")")},
                       {R"(notice:n1 "nieuw")", "notice:n2"}},
        CardsAgainCase{"a call in any other state goes", {ringing("1"), ringing("1", "ended")}, {}},
        CardsAgainCase{
            "answered, declined, opened and dismissed cards go",
            {ringing("1"), ringing("2"), notice("n1"), notice("n2"), act("answer", "call:1"),
             act("decline", "call:2"), act("open", "notice:n1"), act("dismiss", "notice:n2")},
            {}},
        CardsAgainCase{"a card the page dropped by itself goes",
                       {notice("n1"), notice("n2"), act("removed", "notice:n1")},
                       {"notice:n2"}},
        CardsAgainCase{"a typed reply comes back, also while it is sent",
                       {whatsapp("w1"), act("focus", "notice:w1"),
                        act("draft", "notice:w1", R"(,"text":"Half af")"),
                        act("reply", "notice:w1", R"(,"conversationId":"c","text":"Half af")")},
                       {R"(notice:w1 draft "Half af")"}},
        CardsAgainCase{"a card added again starts with an empty field, as in the page",
                       {whatsapp("w1"), act("draft", "notice:w1", R"(,"text":"Half")"),
                        whatsapp("w1"), act("draft", "notice:nope", R"(,"text":"x")")},
                       {"notice:w1"}},
        CardsAgainCase{"an emptied field has no draft",
                       {whatsapp("w1"), act("draft", "notice:w1", R"(,"text":"H")"),
                        act("draft", "notice:w1", R"(,"text":"")")},
                       {"notice:w1"}}));

TEST_F(NotificationTest, ScriptsQueuedForAMissingViewAreDropped) {
  call("desktop_notify", json::parse(R"({"notice":{"id":"1","title":"A"}})"));
  host.views.erase("toast");
  page_ready();
  call("desktop_notify", json::parse(R"({"notice":{"id":"2","title":"B"}})"));
  EXPECT_TRUE(state.toast_page.ready());
  EXPECT_EQ(host.calls.back(), "run_script toast");
}

host::Monitor monitor(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                      double scale, bool primary = false) {
  host::Monitor m;
  m.position = {x, y};
  m.size = {width, height + 40};
  m.work_area_position = {x, y};
  m.work_area_size = {width, height};
  m.scale_factor = scale;
  m.primary = primary;
  return m;
}

TEST_F(NotificationTest, PlacementIsTheBottomRightOfTheWorkAreaInsideTheMargin) {
  struct Case {
    const char* name;
    host::Monitor monitor;
    double height;
    Placement expected;
  };
  const Case cases[] = {
      {"scale 1", monitor(0, 0, 1920, 1040, 1.0), 150, {{380, 150}, {1528, 878}}},
      {"scale 1.5", monitor(0, 0, 1920, 1040, 1.5), 150, {{570, 225}, {1332, 797}}},
      {"scale 2", monitor(0, 0, 3840, 2120, 2.0), 97.25, {{760, 195}, {3056, 1901}}},
      {"halves round away from zero", monitor(0, 0, 1000, 1000, 1.5), 0.5, {{570, 1}, {412, 981}}},
      {"work area not at 0,0", monitor(1920, 28, 2560, 1412, 1.0), 80, {{380, 80}, {4088, 1348}}},
      {"left of the primary",
       monitor(-1280, -200, 1280, 1024, 1.25),
       100,
       {{475, 125}, {-490, 684}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(placement_for(c.monitor, c.height), c.expected);
  }
  // Sizes are held at zero from below; the margin keeps to 32 bits.
  const Placement huge = placement_for(monitor(0, 0, 100, 100, 1e12), 1e12);
  EXPECT_EQ(huge.size, (host::PhysicalSize{4294967295u, 4294967295u}));
}

TEST_F(NotificationTest, ResizeSizesPlacesAndShowsOnTheMainWindowsMonitorOrThePrimary) {
  const host::Monitor primary = monitor(0, 0, 1920, 1040, 1.0, true);
  const host::Monitor second = monitor(1920, 0, 2560, 1400, 1.5);
  host.monitor_list = {primary, second};
  FakeWindow& toast = host.windows.at("toast");

  host.windows.at("main").monitor = second;
  call("toast_resize", {{"height", 150}}, "toast");
  EXPECT_TRUE(toast.visible);
  EXPECT_FALSE(toast.focusable) << "showing must not make it take the keyboard";
  EXPECT_EQ(toast.inner, (host::PhysicalSize{570, 225}));
  EXPECT_EQ(toast.position, (host::PhysicalPosition{1920 + 2560 - 570 - 18, 1400 - 225 - 18}));

  // No monitor for the main window (or no main window): the primary one.
  host.windows.at("main").monitor.reset();
  call("toast_resize", {{"height", 100}}, "toast");
  EXPECT_EQ(toast.position, (host::PhysicalPosition{1920 - 380 - 12, 1040 - 100 - 12}));
  host.failing_operations = {"current_monitor"};
  call("toast_resize", {{"height", 90}}, "toast");
  EXPECT_EQ(toast.position, (host::PhysicalPosition{1920 - 380 - 12, 1040 - 90 - 12}));

  // No monitor at all: the window stays as it was.
  host.failing_operations.clear();
  host.monitor_list.clear();
  call("toast_resize", {{"height", 300}}, "toast");
  EXPECT_EQ(toast.inner, (host::PhysicalSize{380, 90}));

  // A refused step does not stop the ones after it.
  host.monitor_list = {primary};
  host.failing_operations = {"set_size"};
  call("toast_resize", {{"height", 60}}, "toast");
  EXPECT_EQ(toast.position, (host::PhysicalPosition{1920 - 380 - 12, 1040 - 60 - 12}));
  host.failing_operations.clear();

  // Height 0 or less hides it and takes the focus ability back.
  for (double height : {0.0, -5.0}) {
    toast.visible = true;
    toast.focusable = true;
    call("toast_resize", {{"height", height}}, "toast");
    EXPECT_FALSE(toast.visible);
    EXPECT_FALSE(toast.focusable);
  }
  EXPECT_NE(call("toast_resize", json::object(), "toast"), "");
}

TEST_F(NotificationTest, CardActionsBecomeDesktopEventsAndRemoveTheCard) {
  struct Case {
    const char* input;
    const char* event;  // nullptr: none
    bool shows_main;
    bool removes;
  };
  const Case cases[] = {
      {R"({"action":"open","id":"notice:1","href":"/orders/1"})",
       R"({"type":"open","href":"/orders/1","id":"notice:1"})", true, true},
      {R"({"action":"open","id":"notice:2"})", nullptr, true, true},
      {R"({"action":"answer","id":"call:5","callId":"5"})",
       R"({"type":"call-answer","callId":"5"})", true, true},
      {R"({"action":"answer","id":"call:"})", R"({"type":"call-answer","callId":null})", true,
       true},
      {R"({"action":"decline","id":"call:5","callId":"5"})",
       R"({"type":"call-decline","callId":"5"})", false, true},
      {R"({"action":"reply","id":"notice:w","conversationId":"c","text":"Ja \"graag\""})",
       R"({"type":"whatsapp-reply","id":"notice:w","conversationId":"c","text":"Ja \"graag\""})",
       false, false},
      {R"({"action":"reply","id":"notice:w","conversationId":"c"})", nullptr, false, false},
      {R"({"action":"reply","id":"notice:w","text":"hoi"})", nullptr, false, false},
      {R"({"action":"dismiss","id":"notice:3"})", nullptr, false, true},
      // The page's own reports: it has dropped the card already, or keeps it.
      {R"({"action":"removed","id":"notice:3"})", nullptr, false, false},
      {R"({"action":"draft","id":"notice:w","text":"Ha"})", nullptr, false, false},
      {R"({"action":"Answer","id":"call:6","callId":"6"})", nullptr, false, true},
  };
  page_ready();
  call("desktop_ready", json::object());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const json input = json::parse(c.input);
    host.views.at("main-page").scripts.clear();
    host.views.at("toast").scripts.clear();
    host.windows.at("main").visible = false;
    EXPECT_EQ(call("toast_action", {{"input", input}}, "toast"), "");
    const std::vector<json> sent = events();
    if (c.event == nullptr) {
      EXPECT_TRUE(sent.empty());
    } else {
      EXPECT_EQ(sent, std::vector<json>{json::parse(c.event)});
    }
    EXPECT_EQ(host.windows.at("main").visible, c.shows_main);
    const std::vector<std::string> removal = {"window.velunorToast?.remove(" +
                                              json(input["id"]).dump() + ")"};
    EXPECT_EQ(host.scripts_in("toast"), c.removes ? removal : std::vector<std::string>{});
  }
  EXPECT_NE(call("toast_action", {{"input", {{"id", "x"}}}}, "toast"), "");
}

TEST_F(NotificationTest, FocusMakesTheWindowFocusableUntilItHides) {
  FakeWindow& toast = host.windows.at("toast");
  call("toast_action", {{"input", {{"action", "focus"}, {"id", "notice:1"}}}}, "toast");
  EXPECT_TRUE(toast.focusable);
  EXPECT_TRUE(toast.focused);
  EXPECT_TRUE(host.scripts_in("toast").empty()) << "the card stays";
  call("toast_resize", {{"height", 0}}, "toast");
  EXPECT_FALSE(toast.focusable);

  host.windows.erase("toast");
  host.calls.clear();
  call("toast_action", {{"input", {{"action", "focus"}, {"id", "notice:1"}}}}, "toast");
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "focusable_on toast"), 0);
}

TEST_F(NotificationTest, ActionEventsWaitForTheMainPage) {
  call("toast_action", {{"input", {{"action", "decline"}, {"id", "call:1"}, {"callId", "1"}}}},
       "toast");
  EXPECT_TRUE(events().empty());
  call("desktop_ready", json::object());
  EXPECT_EQ(events(), std::vector<json>{json::parse(R"({"type":"call-decline","callId":"1"})")});
}

}  // namespace
}  // namespace velunor::toast
