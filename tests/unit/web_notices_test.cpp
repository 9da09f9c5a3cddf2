// Pages' web notifications as cards in the notification window: the card
// record, a tag's replacement, the page's own close, and what the card's
// actions ask of the host and of the windows.

#include "toast/web_notices.h"

#include <gtest/gtest.h>

#include "app/setup.h"
#include "commands/commands.h"
#include "fake_host.h"
#include "toast_scripts.h"

namespace velunor::toast {
namespace {

using nlohmann::json;
using testing::FakeHost;

constexpr std::string_view kAdd = testing::kToastAdd;
constexpr const char* kPortal = "https://portaal.velunor.nl";

host::WebNotification notification(std::string id, std::string title = "Gemiste oproep") {
  return {std::move(id), std::string(kPortal) + "/", std::move(title), "Van 0201234567",
          "data:image/png;base64,iVBORw0KGgo="};
}

class WebNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VELUNOR_PORTAL_URL");
    ASSERT_TRUE(app::setup(app()).ok());
    ASSERT_TRUE(host.web_notifications.shown && host.web_notifications.closed);
  }

  app::AppHandle app() { return app::AppHandle{host, state}; }

  void toast_command(const std::string& name, const json& args) {
    commands::handle_command(app(), {name, args, {"toast", "toast"}}, [](Result<json>) {});
  }
  void page_ready() { toast_command("toast_ready", json::object()); }
  void action(const std::string& kind, const std::string& id) {
    toast_command("toast_action", {{"input", {{"action", kind}, {"id", id}}}});
  }

  std::vector<json> added_cards() const { return testing::added_cards(host); }

  // The calls of one operation on windows, in order.
  std::vector<std::string> calls_of(std::string_view operation) const {
    std::vector<std::string> found;
    for (const std::string& call : host.calls) {
      if (call.starts_with(std::string(operation) + " ")) found.push_back(call);
    }
    return found;
  }

  void open_popout_on(const std::string& address) {
    host.windows["popout-1"].visible = false;
    host.views["popout-1-page"].window = "popout-1";
    host.views["popout-1-page"].url = address;
  }

  FakeHost host;
  app::SharedState state;
};

TEST_F(WebNoticeTest, ANotificationBecomesANoticeCardOfItsOwnCategoryAlsoInFrontOfTheUser) {
  // Held like any card until the page is ready; the main window in front
  // does not hold it back: the page asked for it.
  host.windows.at("main").focused = true;
  host.web_notifications.shown(notification("w1"));
  EXPECT_TRUE(added_cards().empty());
  page_ready();
  ASSERT_EQ(added_cards().size(), 1u);
  EXPECT_EQ(added_cards()[0], json::parse(R"({"id":"web:w1","kind":"notice","category":"web",
      "title":"Gemiste oproep","text":"Van 0201234567","href":null,"conversationId":null,
      "icon":"data:image/png;base64,iVBORw0KGgo=","origin":"https://portaal.velunor.nl"})"));

  // Without a body or an image those fields are null.
  host.web_notifications.shown({"w2", kPortal, "Alleen titel", "", ""});
  const json bare = added_cards().back();
  EXPECT_EQ(bare["text"], nullptr);
  EXPECT_EQ(bare["icon"], nullptr);
}

TEST_F(WebNoticeTest, TheSameIdReplacesTheCardAndThePagesCloseRemovesIt) {
  page_ready();
  host.web_notifications.shown(notification("w1", "Eerste"));
  host.web_notifications.shown(notification("w1", "Tweede"));
  const std::vector<json> cards = added_cards();
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[1]["id"], "web:w1");
  // One card kept: a page loaded again is given the second alone.
  ASSERT_TRUE(state.toast_page.shown_card("web:w1"));
  EXPECT_EQ((*state.toast_page.shown_card("web:w1"))["title"], "Tweede");

  host.web_notifications.closed("w1");
  EXPECT_EQ(host.scripts_in("toast").back(), R"(window.velunorToast?.remove("web:w1"))");
  EXPECT_FALSE(state.toast_page.shown_card("web:w1"));
  // Closed by the page itself: nothing to close again.
  EXPECT_TRUE(host.web_notification_calls.empty());
}

TEST_F(WebNoticeTest, TheCardsActionsReachThePage) {
  struct Case {
    const char* action;
    std::vector<std::string> asked;
    bool card_removed_by_script;
  };
  const Case cases[] = {
      {"open", {"click w1", "close w1"}, true},
      {"dismiss", {"close w1"}, true},
      // Timed out or pushed out by the page: already gone from it.
      {"removed", {"close w1"}, false},
      {"focus", {}, false},
      {"draft", {}, false},
  };
  page_ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    host.web_notification_calls.clear();
    host.web_notifications.shown(notification("w1"));
    host.views.at("toast").scripts.clear();
    action(c.action, "web:w1");
    EXPECT_EQ(host.web_notification_calls, c.asked);
    const std::vector<std::string> scripts = host.scripts_in("toast");
    EXPECT_EQ(!scripts.empty() && scripts.back() == R"(window.velunorToast?.remove("web:w1"))",
              c.card_removed_by_script);
    EXPECT_EQ(state.toast_page.shown_card("web:w1").has_value(), c.asked.empty());
    host.web_notifications.closed("w1");
  }
}

TEST_F(WebNoticeTest, AClickBringsForwardTheWindowShowingTheSendersOrigin) {
  page_ready();
  struct Case {
    const char* name;
    const char* main_address;
    const char* popout_address;  // null: no pop-out
    const char* brought_forward;
  };
  const Case cases[] = {
      // The main page keeps running while hidden: it comes first.
      {"both on the origin", "https://portaal.velunor.nl/dashboard/",
       "https://portaal.velunor.nl/chat/", "main"},
      {"only the pop-out", "https://elders.example/", "https://portaal.velunor.nl:443/chat/",
       "popout-1"},
      {"none: the main window", "https://elders.example/", nullptr, "main"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.views.at("main-page").url = c.main_address;
    if (c.popout_address != nullptr) {
      open_popout_on(c.popout_address);
    } else {
      host.views.erase("popout-1-page");
      host.windows.erase("popout-1");
    }
    host.web_notifications.shown(notification("w1"));
    host.calls.clear();
    action("open", "web:w1");
    EXPECT_EQ(calls_of("set_focus"),
              std::vector<std::string>{"set_focus " + std::string(c.brought_forward)});
    EXPECT_EQ(calls_of("show"), std::vector<std::string>{"show " + std::string(c.brought_forward)});
  }
}

}  // namespace
}  // namespace velunor::toast
