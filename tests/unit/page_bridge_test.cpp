// Desktop events into the main portal page: held until a document listens,
// confirmed by the document that got them, and searched with random
// sequences of page actions for any event lost or doubled.

#include "bridge/page_bridge.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "commands/commands.h"
#include "fake_host.h"
#include "fake_portal_page.h"
#include "shell/window_shell.h"

namespace velunor::bridge {
namespace {

using host::PageLoadPhase;
using nlohmann::json;
using std::chrono::seconds;
using testing::FakeHost;
using testing::FakePortalPage;

class PageBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VELUNOR_PORTAL_URL");
    for (const char* window : {"main", "popout-1"}) {
      ASSERT_TRUE(shell::build_portal_window(app(), window, std::nullopt).ok());
    }
  }

  app::AppHandle app() { return app::AppHandle{host, state}; }

  void page_load(const std::string& view, PageLoadPhase phase) {
    host.views.at(view).options.hooks.page_load(view, phase, "https://portal.example/");
  }

  // A document loads and calls desktop_ready, deliveries run as they come.
  void load_ready_document() {
    page_load("main-page", PageLoadPhase::started);
    page.open_document();
    page_load("main-page", PageLoadPhase::finished);
    page.declare_ready();
    page.run_deliveries();
  }

  void emit(const json& event) {
    emit_desktop_event(app(), event);
    page.run_deliveries();
  }

  static json dial(const std::string& number) { return {{"type", "dial"}, {"number", number}}; }

  FakeHost host;
  app::SharedState state;
  FakePortalPage page{host, app()};
};

TEST_F(PageBridgeTest, QueuedEventWaitsForReadinessAndExpiresAtSixtySeconds) {
  for (const auto& [wait, delivered] : std::vector<std::pair<seconds, bool>>{
           {seconds(10), true}, {seconds(59), true}, {seconds(60), false}, {seconds(61), false}}) {
    SCOPED_TRACE(wait.count());
    FakeHost fresh;
    app::SharedState fresh_state;
    app::AppHandle handle{fresh, fresh_state};
    ASSERT_TRUE(shell::build_portal_window(handle, "main", std::nullopt).ok());
    FakePortalPage fresh_page(fresh, handle);
    fresh_page.open_document();
    emit_desktop_event(handle, dial("123"));
    fresh.advance(wait);
    fresh_page.declare_ready();
    fresh_page.run_deliveries();
    EXPECT_EQ(fresh_page.received().size(), delivered ? 1u : 0u);
    EXPECT_EQ(fresh_state.main_page.pending_count(), 0u) << "confirmed or dropped";
  }
}

TEST_F(PageBridgeTest, EventsArriveInEmitOrderOnceAndLaterOnesAtOnce) {
  page.open_document();
  emit(dial("1"));
  emit({{"type", "call-answer"}, {"callId", nullptr}});
  page.declare_ready();
  page.declare_ready();
  page.run_deliveries();
  emit(dial("3"));
  EXPECT_EQ(
      page.received(),
      (std::vector<json>{dial("1"), {{"type", "call-answer"}, {"callId", nullptr}}, dial("3")}));
  EXPECT_EQ(state.main_page.pending_count(), 0u);
  EXPECT_TRUE(page.faults().empty());
}

TEST_F(PageBridgeTest, AReloadHoldsEventsForTheNewDocument) {
  load_ready_document();
  emit(dial("1"));
  page_load("main-page", PageLoadPhase::started);
  emit(dial("2"));
  EXPECT_EQ(page.received(), std::vector<json>{dial("1")}) << "held while the reload is under way";
  page.open_document();
  page_load("main-page", PageLoadPhase::finished);
  page.run_deliveries();
  emit(dial("3"));
  EXPECT_EQ(page.documents()[1].received, std::vector<json>{});
  page.declare_ready();
  page.run_deliveries();
  EXPECT_EQ(page.documents()[1].received, (std::vector<json>{dial("2"), dial("3")}));
  EXPECT_TRUE(page.faults().empty());
}

// Whatever the load signals say, the document in the view decides: loads
// that replace nothing (a download, a 204, a link for the desktop, a history
// push meanwhile) leave the ready document listening, and a load that ends
// after a new document arrived leaves the events for that one.
TEST_F(PageBridgeTest, TheDocumentInTheViewDecidesNotTheLoadSignals) {
  struct Case {
    const char* name;
    std::vector<PageLoadPhase> loads;
    bool new_document;  // a document replaced the ready one meanwhile
  };
  const std::vector<Case> cases = {
      {"a slow download or 204", {PageLoadPhase::started, PageLoadPhase::abandoned}, false},
      {"reported as replaced though it was not",
       {PageLoadPhase::started, PageLoadPhase::finished},
       false},
      {"a reload, then a slow 204 that ends last",
       {PageLoadPhase::started, PageLoadPhase::started, PageLoadPhase::abandoned},
       true},
      {"a renderer that came back", {PageLoadPhase::started, PageLoadPhase::finished}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost fresh;
    app::SharedState fresh_state;
    const app::AppHandle handle{fresh, fresh_state};
    ASSERT_TRUE(shell::build_portal_window(handle, "main", std::nullopt).ok());
    FakePortalPage fresh_page(fresh, handle);
    fresh_page.open_document();
    fresh_page.declare_ready();
    for (std::size_t at = 0; at < c.loads.size(); ++at) {
      mark_main_page_loading(handle, "main-page", c.loads[at]);
      emit_desktop_event(handle, dial(std::to_string(at)));
      if (at == 0 && c.new_document) fresh_page.open_document();
      fresh_page.run_deliveries();
    }
    emit_desktop_event(handle, dial("after"));
    fresh_page.run_deliveries();
    const auto& first = fresh_page.documents().front();
    if (c.new_document) {
      EXPECT_TRUE(first.received.empty());
      fresh_page.declare_ready();
      fresh_page.run_deliveries();
    }
    std::vector<json> expected;
    for (std::size_t at = 0; at < c.loads.size(); ++at)
      expected.push_back(dial(std::to_string(at)));
    expected.push_back(dial("after"));
    EXPECT_EQ(fresh_page.received(), expected);
    EXPECT_EQ(fresh_state.main_page.pending_count(), 0u);
    EXPECT_TRUE(fresh_page.faults().empty());
  }
}

TEST_F(PageBridgeTest, ALoadWhoseEndNeverComesHoldsEventsTenSecondsFromItsStart) {
  load_ready_document();
  page_load("main-page", PageLoadPhase::started);
  emit(dial("1"));
  host.advance(std::chrono::milliseconds(9'000));
  page_load("main-page", PageLoadPhase::started);
  host.advance(std::chrono::milliseconds(2'000));
  page.run_deliveries();
  EXPECT_TRUE(page.received().empty()) << "the later load holds on";
  host.advance(std::chrono::milliseconds(8'000));
  page.run_deliveries();
  EXPECT_EQ(page.received(), std::vector<json>{dial("1")});
}

TEST_F(PageBridgeTest, UnansweredDeliveriesGoToTheNextReadyDocumentNeverTwiceToOne) {
  load_ready_document();
  emit_desktop_event(app(), dial("1"));
  page.crash();
  emit_desktop_event(app(), dial("2"));
  EXPECT_EQ(state.main_page.pending_count(), 2u);

  page.open_document();
  page.declare_ready();
  page.declare_ready();
  page.run_deliveries();
  EXPECT_EQ(page.documents()[1].received, (std::vector<json>{dial("1"), dial("2")}));

  // A view without its page, or a refused script, keeps the events too.
  host.failing_operations = {"run_script"};
  emit_desktop_event(app(), dial("3"));
  host.failing_operations.clear();
  EXPECT_EQ(state.main_page.pending_count(), 1u);
  load_ready_document();
  EXPECT_EQ(page.documents()[2].received, std::vector<json>{dial("3")});
  EXPECT_TRUE(page.faults().empty());
}

TEST_F(PageBridgeTest, OnlyTheMainPageChangesReadiness) {
  page.open_document();
  commands::handle_command(app(),
                           {"desktop_ready", json::object(), {"popout-1-page", "popout-1", "x"}},
                           [](Result<json>) {});
  emit(dial("1"));
  EXPECT_TRUE(page.received().empty());

  page.declare_ready();
  page.run_deliveries();
  page_load("popout-1-page", PageLoadPhase::started);
  page_load("main-bar", PageLoadPhase::started);
  emit(dial("2"));
  EXPECT_EQ(page.received(), (std::vector<json>{dial("1"), dial("2")}));
  EXPECT_TRUE(host.scripts_in("popout-1-page").empty());
}

TEST_F(PageBridgeTest, EventTextCrossesAsAJsonLiteral) {
  const std::string tricky =
      "a'b\"c\\d\ne\xE2\x80\xA8"
      "f</script>";
  const json event = {
      {"type", "whatsapp-reply"}, {"id", "wa:1"}, {"conversationId", "c"}, {"text", tricky}};
  EXPECT_EQ(delivery_script({"doc-\"1", {{7, event}}}),
            R"(window.__VELUNOR_HOST__?.deliver?.("doc-\"1", 'velunor-desktop', )"
            R"([[7,{"conversationId":"c","id":"wa:1","text":"a'b\"c\\d\ne\u2028f</script>",)"
            R"("type":"whatsapp-reply"}]]) ?? null)");
  load_ready_document();
  emit(event);
  EXPECT_EQ(page.received(), std::vector<json>{event});
}

// A host whose script run raises another event, as a card action could
// while a flush is under way: the nested event must follow the flushed ones.
TEST_F(PageBridgeTest, EventRaisedDuringAFlushFollowsTheFlushedOnes) {
  page.open_document();
  emit(dial("1"));
  emit(dial("2"));
  bool raised = false;
  host.on_run_script = [&](std::string_view) {
    if (raised) return;
    raised = true;
    emit_desktop_event(app(), dial("3"));
  };
  page.declare_ready();
  page.run_deliveries();
  EXPECT_EQ(page.received(), (std::vector<json>{dial("1"), dial("2"), dial("3")}));
}

// Emitters on two threads while the page flips between loading and ready:
// every event arrives once, each thread's in its own order.
TEST_F(PageBridgeTest, ConcurrentEmittersKeepTheirOrder) {
  constexpr int kPerThread = 2000;
  std::mutex host_mutex;  // the fake host is not thread-safe; the real one queues
  auto emitter = [&](const std::string& name) {
    for (int i = 0; i < kPerThread; ++i) {
      std::lock_guard lock(host_mutex);
      emit_desktop_event(app(), {{"type", "open"}, {"id", name}, {"href", std::to_string(i)}});
    }
  };
  page.open_document();
  std::thread first(emitter, "a");
  std::thread second(emitter, "b");
  for (int flip = 0; flip < 200; ++flip) {
    std::lock_guard lock(host_mutex);
    page.declare_ready();
    page.run_deliveries();
    mark_main_page_loading(app(), "main-page", PageLoadPhase::started);
  }
  first.join();
  second.join();
  mark_main_page_loading(app(), "main-page", PageLoadPhase::abandoned);
  page.run_deliveries();
  std::map<std::string, int> next = {{"a", 0}, {"b", 0}};
  for (const json& event : page.received()) {
    int& expected = next[event["id"].get<std::string>()];
    ASSERT_EQ(event["href"], std::to_string(expected));
    ++expected;
  }
  EXPECT_EQ(next, (std::map<std::string, int>{{"a", kPerThread}, {"b", kPerThread}}));
}

// Random sequences of what a page and the desktop do: every event reaches,
// in order, exactly one document that had called desktop_ready, unless it
// grew older than the limit first.
TEST_F(PageBridgeTest, RandomPageActionsLoseAndDoubleNothing) {
  enum Action { kEmit, kLoadStart, kLoadEnd, kNewDocument, kReady, kRun, kCrash, kWait, kCount };
  constexpr int kSeeds = 300;
  constexpr int kSteps = 200;
  for (int seed = 1; seed <= kSeeds; ++seed) {
    FakeHost fresh;
    app::SharedState fresh_state;
    const app::AppHandle handle{fresh, fresh_state};
    ASSERT_TRUE(shell::build_portal_window(handle, "main", std::nullopt).ok());
    FakePortalPage fresh_page(fresh, handle);
    std::mt19937 random(static_cast<unsigned>(seed));
    std::ostringstream steps;
    std::vector<std::chrono::steady_clock::time_point> emitted_at;
    int loads = 0;
    for (int step = 0; step < kSteps; ++step) {
      const auto action = static_cast<Action>(random() % kCount);
      steps << static_cast<int>(action) << ' ';
      switch (action) {
        case kEmit:
          emitted_at.push_back(fresh.now());
          emit_desktop_event(handle,
                             {{"type", "dial"}, {"number", std::to_string(emitted_at.size())}});
          break;
        case kLoadStart:
          ++loads;
          mark_main_page_loading(handle, "main-page", PageLoadPhase::started);
          break;
        case kLoadEnd:
          if (loads == 0) break;
          --loads;
          mark_main_page_loading(handle, "main-page",
                                 random() % 2 ? PageLoadPhase::finished : PageLoadPhase::abandoned);
          break;
        case kNewDocument:
          fresh_page.open_document();
          break;
        case kReady:
          fresh_page.declare_ready();
          break;
        case kRun:
          fresh_page.run_deliveries(random() % 3);
          break;
        case kCrash:
          fresh_page.crash();
          break;
        case kWait:
          fresh.advance(seconds(random() % 25));
          break;
        case kCount:
          break;
      }
    }
    // Quiet at last: the loads end, a document listens, everything runs.
    while (loads-- > 0) mark_main_page_loading(handle, "main-page", PageLoadPhase::abandoned);
    if (!fresh_page.has_document()) fresh_page.open_document();
    fresh_page.declare_ready();
    fresh_page.run_deliveries();

    const std::string trace = "seed " + std::to_string(seed) + ", steps " + steps.str();
    ASSERT_TRUE(fresh_page.faults().empty()) << trace << fresh_page.faults().front();
    std::vector<int> times_received(emitted_at.size() + 1, 0);
    for (const auto& document : fresh_page.documents()) {
      int last = 0;
      for (const json& event : document.received) {
        const int number = std::stoi(event["number"].get<std::string>());
        ASSERT_GT(number, last) << trace << " out of order in " << document.id;
        last = number;
        ++times_received[static_cast<std::size_t>(number)];
      }
    }
    for (std::size_t number = 1; number < times_received.size(); ++number) {
      ASSERT_LE(times_received[number], 1) << trace << " event " << number << " twice";
      if (fresh.now() - emitted_at[number - 1] < kPendingEventLifetime) {
        ASSERT_EQ(times_received[number], 1) << trace << " event " << number << " lost";
      }
    }
  }
}

}  // namespace
}  // namespace velunor::bridge
