// Desktop events into the main portal page: readiness, the held queue and
// the event script.

#include "bridge/page_bridge.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "commands/commands.h"
#include "fake_host.h"
#include "shell/window_shell.h"

namespace velunor::bridge {
namespace {

using nlohmann::json;
using std::chrono::seconds;
using testing::FakeHost;

constexpr std::string_view kPrefix =
    "window.dispatchEvent(new CustomEvent('velunor-desktop', { detail: ";
constexpr std::string_view kSuffix = " }))";

class PageBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VELUNOR_PORTAL_URL");
    for (const char* window : {"main", "popout-1"}) {
      ASSERT_TRUE(shell::build_portal_window(app(), window, std::nullopt).ok());
    }
  }

  app::AppHandle app() { return app::AppHandle{host, state}; }

  // The page calls desktop_ready through the command handler, as it would.
  void ready_from(const std::string& view) {
    int replies = 0;
    commands::handle_command(app(), {"desktop_ready", json::object(), {view, "main"}},
                             [&](Result<json> answer) {
                               ++replies;
                               ASSERT_TRUE(answer.ok());
                               EXPECT_EQ(*answer, json(nullptr));
                             });
    EXPECT_EQ(replies, 1);
  }

  void page_load(const std::string& view, host::PageLoadPhase phase) {
    host.views.at(view).options.hooks.page_load(view, phase, "https://portal.example/");
  }

  // The events the main page received, read back from the scripts.
  std::vector<json> delivered() {
    std::vector<json> events;
    for (const std::string& script : host.scripts_in("main-page")) {
      EXPECT_TRUE(script.starts_with(kPrefix) && script.ends_with(kSuffix)) << script;
      events.push_back(json::parse(
          script.substr(kPrefix.size(), script.size() - kPrefix.size() - kSuffix.size())));
    }
    return events;
  }

  static json dial(const std::string& number) { return {{"type", "dial"}, {"number", number}}; }

  FakeHost host;
  app::SharedState state;
};

TEST_F(PageBridgeTest, QueuedEventWaitsForReadinessAndExpiresAtSixtySeconds) {
  struct Case {
    seconds wait;
    bool delivered;
  };
  for (const Case& c : {Case{seconds(10), true}, Case{seconds(59), true}, Case{seconds(60), false},
                        Case{seconds(61), false}}) {
    SCOPED_TRACE(c.wait.count());
    FakeHost fresh;
    app::SharedState fresh_state;
    app::AppHandle handle{fresh, fresh_state};
    ASSERT_TRUE(shell::build_portal_window(handle, "main", std::nullopt).ok());
    emit_desktop_event(handle, dial("123"));
    EXPECT_TRUE(fresh.scripts_in("main-page").empty());
    fresh.advance(c.wait);
    desktop_ready(handle);
    EXPECT_EQ(fresh.scripts_in("main-page").size(), c.delivered ? 1u : 0u);
    EXPECT_EQ(fresh_state.main_page.pending_count(), 0u);
  }
}

TEST_F(PageBridgeTest, ThreeEventsArriveInEmitOrderOnceAndLaterOnesAtOnce) {
  emit_desktop_event(app(), dial("1"));
  host.advance(seconds(1));
  emit_desktop_event(app(), {{"type", "call-answer"}, {"callId", nullptr}});
  emit_desktop_event(app(), dial("3"));
  ready_from("main-page");
  ready_from("main-page");
  emit_desktop_event(app(), dial("4"));
  EXPECT_EQ(delivered(),
            (std::vector<json>{
                dial("1"), {{"type", "call-answer"}, {"callId", nullptr}}, dial("3"), dial("4")}));
}

TEST_F(PageBridgeTest, ReloadHoldsEventsUntilTheNewDocumentIsReady) {
  ready_from("main-page");
  emit_desktop_event(app(), dial("1"));
  page_load("main-page", host::PageLoadPhase::started);
  emit_desktop_event(app(), dial("2"));
  page_load("main-page", host::PageLoadPhase::finished);
  emit_desktop_event(app(), dial("3"));
  EXPECT_EQ(delivered(), std::vector<json>{dial("1")});
  EXPECT_EQ(state.main_page.pending_count(), 2u);
  ready_from("main-page");
  EXPECT_EQ(delivered(), (std::vector<json>{dial("1"), dial("2"), dial("3")}));
}

TEST_F(PageBridgeTest, LoadsThatReplaceNothingLeaveTheReadyDocumentListening) {
  using host::PageLoadPhase;
  // A mailto: link, a download or a 204: the load starts and is abandoned.
  ready_from("main-page");
  page_load("main-page", PageLoadPhase::started);
  emit_desktop_event(app(), dial("1"));
  EXPECT_TRUE(delivered().empty());
  page_load("main-page", PageLoadPhase::abandoned);
  emit_desktop_event(app(), dial("2"));
  EXPECT_EQ(delivered(), (std::vector<json>{dial("1"), dial("2")}));

  // Events held longer than the limit are dropped there too.
  page_load("main-page", PageLoadPhase::started);
  emit_desktop_event(app(), dial("3"));
  host.advance(seconds(60));
  page_load("main-page", PageLoadPhase::abandoned);
  EXPECT_EQ(delivered().size(), 2u);
  EXPECT_EQ(state.main_page.pending_count(), 0u);

  // A document that was never ready is not made ready by an abandoned load.
  FakeHost fresh;
  app::SharedState fresh_state;
  const app::AppHandle handle{fresh, fresh_state};
  mark_main_page_loading(handle, "main-page", PageLoadPhase::started);
  mark_main_page_loading(handle, "main-page", PageLoadPhase::abandoned);
  EXPECT_FALSE(fresh_state.main_page.ready());

  // Once a new document has replaced the ready one, only its own
  // desktop_ready counts, even if a later load is abandoned.
  page_load("main-page", PageLoadPhase::started);
  page_load("main-page", PageLoadPhase::finished);
  page_load("main-page", PageLoadPhase::started);
  page_load("main-page", PageLoadPhase::abandoned);
  emit_desktop_event(app(), dial("4"));
  EXPECT_EQ(delivered().size(), 2u);
  ready_from("main-page");
  EXPECT_EQ(delivered().back(), dial("4"));
}

TEST_F(PageBridgeTest, OnlyTheMainPageChangesReadiness) {
  ready_from("popout-1-page");
  ready_from("main-bar");
  emit_desktop_event(app(), dial("1"));
  EXPECT_TRUE(delivered().empty());

  ready_from("main-page");
  page_load("popout-1-page", host::PageLoadPhase::started);
  page_load("main-bar", host::PageLoadPhase::started);
  emit_desktop_event(app(), dial("2"));
  EXPECT_EQ(delivered(), (std::vector<json>{dial("1"), dial("2")}));
  EXPECT_TRUE(host.scripts_in("popout-1-page").empty());
}

TEST_F(PageBridgeTest, EventTextCrossesAsAJsonLiteral) {
  const std::string tricky =
      "a'b\"c\\d\ne\xE2\x80\xA8"
      "f</script>";
  const json event = {
      {"type", "whatsapp-reply"}, {"id", "wa:1"}, {"conversationId", "c"}, {"text", tricky}};
  ready_from("main-page");
  emit_desktop_event(app(), event);
  ASSERT_EQ(host.scripts_in("main-page").size(), 1u);
  EXPECT_EQ(host.scripts_in("main-page")[0],
            std::string(kPrefix) +
                R"({"conversationId":"c","id":"wa:1","text":"a'b\"c\\d\ne\u2028f</script>",)"
                R"("type":"whatsapp-reply"})" +
                std::string(kSuffix));
  EXPECT_EQ(delivered(), std::vector<json>{event});
}

TEST_F(PageBridgeTest, UndeliverableEventsAreLostNotRequeued) {
  ready_from("main-page");
  host.failing_operations = {"run_script"};
  emit_desktop_event(app(), dial("1"));
  host.failing_operations.clear();
  ready_from("main-page");
  EXPECT_TRUE(delivered().empty());

  host.views.erase("main-page");
  host.calls.clear();
  emit_desktop_event(app(), dial("2"));
  // The host refuses the script for the missing view; the event is gone.
  EXPECT_EQ(host.calls, std::vector<std::string>{"run_script main-page"});
  EXPECT_EQ(state.main_page.pending_count(), 0u);
}

// A host whose script run raises another event, as a card action could
// while a flush is under way: the nested event must follow the flushed ones.
TEST_F(PageBridgeTest, EventRaisedDuringAFlushFollowsTheFlushedOnes) {
  emit_desktop_event(app(), dial("1"));
  emit_desktop_event(app(), dial("2"));
  bool raised = false;
  host.on_run_script = [&](std::string_view) {
    if (raised) return;
    raised = true;
    emit_desktop_event(app(), dial("3"));
  };
  desktop_ready(app());
  EXPECT_EQ(delivered(), (std::vector<json>{dial("1"), dial("2"), dial("3")}));
}

// Emitters on two threads while the page flips between loading and ready:
// every event arrives once, each thread's in its own order.
TEST_F(PageBridgeTest, ConcurrentEmittersKeepTheirOrder) {
  constexpr int kPerThread = 2000;
  auto emitter = [this](const std::string& name) {
    for (int i = 0; i < kPerThread; ++i) {
      emit_desktop_event(app(), {{"type", "open"}, {"id", name}, {"href", std::to_string(i)}});
    }
  };
  std::thread first(emitter, "a");
  std::thread second(emitter, "b");
  for (int flip = 0; flip < 200; ++flip) {
    desktop_ready(app());
    mark_main_page_loading(app(), "main-page", host::PageLoadPhase::started);
  }
  first.join();
  second.join();
  desktop_ready(app());
  std::map<std::string, int> next = {{"a", 0}, {"b", 0}};
  for (const json& event : delivered()) {
    int& expected = next[event["id"].get<std::string>()];
    ASSERT_EQ(event["href"], std::to_string(expected));
    ++expected;
  }
  EXPECT_EQ(next, (std::map<std::string, int>{{"a", kPerThread}, {"b", kPerThread}}));
}

}  // namespace
}  // namespace velunor::bridge
