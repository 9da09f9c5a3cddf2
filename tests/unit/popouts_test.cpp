// Pop-out windows: opening, labels, placement, following the page's path,
// the file's exact text and its strict reading, and the restore at start.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/commands.h"
#include "fake_host.h"
#include "popouts/popout_placement.h"
#include "popouts/popout_windows.h"
#include "popouts/popouts_file.h"
#include "shell/window_shell.h"

namespace velunor::popouts {
namespace {

using nlohmann::json;
using testing::FakeHost;

class PopoutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VELUNOR_PORTAL_URL");
    host.data_folder = std::filesystem::temp_directory_path() /
                       ("velunor-popouts-" + std::to_string(::getpid()) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(host.data_folder);
    ASSERT_TRUE(shell::build_portal_window(app(), "main", {}).ok());
  }
  void TearDown() override { std::filesystem::remove_all(host.data_folder); }

  app::AppHandle app() { return app::AppHandle{host, state}; }
  std::filesystem::path file() const { return host.data_folder / "popouts.json"; }

  // The command as a page would call it, with the task run to its end; the
  // error text, or "" on success.
  std::string open(const json& path, const std::string& view = "main-page") {
    std::string error;
    int replies = 0;
    commands::handle_command(app(), {"desktop_open_window", {{"path", path}}, {view, "main"}},
                             [&](Result<json> answer) {
                               ++replies;
                               if (!answer) error = answer.error();
                             });
    host.run_spawned_tasks();
    EXPECT_EQ(replies, 1);
    return error;
  }

  std::vector<Popout> records() {
    return state.popouts.locked([](const std::vector<Popout>& list) { return list; });
  }

  std::optional<std::string> file_text() const {
    std::ifstream in(file(), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void write_file(const std::string& text) {
    std::filesystem::create_directories(host.data_folder);
    std::ofstream(file(), std::ios::binary) << text;
  }

  // The page of the pop-out moved to `url` and then changed its title.
  void page_moves(const std::string& window, const std::string& url) {
    testing::FakeView& page = host.views.at(shell::page_view(window));
    page.url = url;
    page.options.hooks.title_changed("Nieuwe titel");
  }

  FakeHost host;
  app::SharedState state;
};

TEST_F(PopoutsTest, RefusedPathsChangeNeitherListNorFile) {
  const struct {
    json path;
    std::string error;
  } cases[] = {
      {"", "path must be a dashboard path"},
      {"dashboard/orders", "path must be a dashboard path"},
      {nullptr, "invalid args `path` for command `desktop_open_window`: missing required key"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(open(c.path), c.error) << c.path;
    EXPECT_TRUE(records().empty());
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_FALSE(host.has_window("popout-1"));
  }
}

TEST_F(PopoutsTest, OpensAPortalWindowRecordsItAndBringsItForward) {
  ASSERT_EQ(open("/dashboard/orders?id=7"), "");
  EXPECT_EQ(records(), (std::vector<Popout>{{"popout-1", "/dashboard/orders?id=7"}}));
  EXPECT_EQ(host.views.at("popout-1-page").options.content.location,
            "https://portaal.velunor.nl/dashboard/orders?id=7");
  EXPECT_TRUE(host.views.at("popout-1-page").options.startup_script.find("\"popout\":true") !=
              std::string::npos);
  EXPECT_TRUE(host.windows.at("popout-1").focused);
  EXPECT_EQ(file_text(), format_popouts(records()));
}

TEST_F(PopoutsTest, TheSamePathTwiceBringsTheFirstWindowForward) {
  ASSERT_EQ(open("/dashboard/chat"), "");
  host.windows.at("popout-1").minimized = true;
  host.windows.at("popout-1").focused = false;
  host.calls.clear();
  ASSERT_EQ(open("/dashboard/chat"), "");
  EXPECT_EQ(records().size(), 1u);
  EXPECT_FALSE(host.has_window("popout-2"));
  EXPECT_FALSE(host.windows.at("popout-1").minimized);
  EXPECT_TRUE(host.windows.at("popout-1").focused);
  // A record whose window is gone does not count: a new window opens.
  host.windows.erase("popout-1");
  ASSERT_EQ(open("/dashboard/chat"), "");
  EXPECT_EQ(records(), (std::vector<Popout>{{"popout-1", "/dashboard/chat"},
                                            {"popout-2", "/dashboard/chat"}}));
}

TEST_F(PopoutsTest, ClosingForgetsAndTheFreedNumberIsTakenAgain) {
  for (const char* path : {"/a", "/b", "/c"}) ASSERT_EQ(open(path), "");
  // One through the system, one through the title bar's close button.
  host.fire("popout-1", host::WindowEventKind::close_requested);
  EXPECT_FALSE(host.has_window("popout-1"));
  ASSERT_EQ(open("/d"), "");
  EXPECT_EQ(records(),
            (std::vector<Popout>{{"popout-2", "/b"}, {"popout-3", "/c"}, {"popout-1", "/d"}}));
  shell::window_action(app(), "popout-3", "close");
  EXPECT_FALSE(host.has_window("popout-3"));
  EXPECT_EQ(records(), (std::vector<Popout>{{"popout-2", "/b"}, {"popout-1", "/d"}}));
  EXPECT_EQ(file_text(), format_popouts(records()));
}

TEST_F(PopoutsTest, APopoutClosesOnlyOnceItsPageAgrees) {
  ASSERT_EQ(open("/a"), "");
  host.hold_page_answers = true;
  const struct {
    const char* way;
    std::function<void()> close;
  } ways[] = {
      {"through the system",
       [&] { EXPECT_TRUE(host.fire("popout-1", host::WindowEventKind::close_requested)); }},
      {"through the title bar", [&] { shell::window_action(app(), "popout-1", "close"); }},
  };
  for (const auto& way : ways) {
    way.close();
    ASSERT_EQ(host.page_questions.size(), 1u) << way.way;
    EXPECT_EQ(host.page_questions.front().views, std::vector<std::string>{"popout-1-page"});
    EXPECT_TRUE(host.has_window("popout-1")) << "closed before its page answered";
    auto question = std::move(host.page_questions.front());
    host.page_questions.clear();
    // The user stays: open and remembered as before.
    question.answer(false);
    EXPECT_TRUE(host.has_window("popout-1")) << way.way;
    EXPECT_EQ(records(), (std::vector<Popout>{{"popout-1", "/a"}})) << way.way;
  }
  shell::window_action(app(), "popout-1", "close");
  ASSERT_EQ(host.page_questions.size(), 1u);
  host.page_questions.front().answer(true);
  EXPECT_FALSE(host.has_window("popout-1"));
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(file_text(), "[]");
  EXPECT_EQ(host.page_questions.size(), 1u) << "the agreed close asked again";
}

TEST_F(PopoutsTest, AWindowThatCannotBeBuiltIsForgottenAndAnswersTheHostsError) {
  host.failing_operations.insert("create_window");
  EXPECT_EQ(open("/dashboard/x"), "create_window failed");
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(file_text(), "[]");
}

host::Monitor monitor(std::int32_t x, std::uint32_t width, std::uint32_t height,
                      double scale = 1.0) {
  host::Monitor m;
  m.position = {x, 0};
  m.size = {width, height};
  m.work_area_position = {x, 0};
  m.work_area_size = {width, height - 40};
  m.scale_factor = scale;
  return m;
}

TEST(PopoutPlacement, MonitorAndPositionFollowTheRules) {
  const host::Monitor small = monitor(0, 1920, 1080);
  const host::Monitor large = monitor(1920, 2560, 1440);
  const host::Monitor large_too = monitor(4480, 1440, 2560);
  const host::Monitor large_scaled = monitor(1920, 2560, 1440, 1.5);
  const host::PhysicalSize outer{900, 820};
  const struct {
    const char* name;
    std::optional<host::Monitor> main;
    std::vector<host::Monitor> all;
    std::size_t count;
    std::optional<host::PhysicalPosition> expected;
  } cases[] = {
      {"largest other monitor", small, {small, large}, 1, host::PhysicalPosition{2750, 290}},
      {"the main window's own is never chosen",
       large,
       {small, large},
       1,
       host::PhysicalPosition{510, 110}},
      {"second record: 32 px at scale 1",
       small,
       {small, large},
       2,
       host::PhysicalPosition{2782, 322}},
      {"third record: 64 px", small, {small, large}, 3, host::PhysicalPosition{2814, 354}},
      {"48 px at scale 1.5", small, {small, large_scaled}, 2, host::PhysicalPosition{2798, 338}},
      {"equal areas: the later wins",
       small,
       {small, large_too, large},
       1,
       host::PhysicalPosition{2750, 290}},
      {"a single monitor: centred on it", small, {small}, 1, host::PhysicalPosition{510, 110}},
      {"no main monitor: the largest of all",
       std::nullopt,
       {large, small},
       1,
       host::PhysicalPosition{2750, 290}},
      {"no monitor at all", std::nullopt, {}, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto chosen = popout_monitor(c.main, c.all);
    ASSERT_EQ(chosen.has_value(), c.expected.has_value()) << c.name;
    if (chosen) {
      EXPECT_EQ(popout_position(*chosen, outer, c.count), *c.expected) << c.name;
    }
  }
}

TEST_F(PopoutsTest, NewWindowsArePlacedByTheirOuterSizeAndRestoredOnesAreNot) {
  host.monitor_list = {monitor(0, 1920, 1080), monitor(1920, 2560, 1440)};
  host.windows.at("main").monitor = host.monitor_list.front();
  ASSERT_EQ(open("/a"), "");
  ASSERT_EQ(open("/b"), "");
  EXPECT_EQ(host.windows.at("popout-1").position, (host::PhysicalPosition{2750, 290}));
  EXPECT_EQ(host.windows.at("popout-2").position, (host::PhysicalPosition{2782, 322}));

  FakeHost restarted;
  restarted.data_folder = host.data_folder;
  app::SharedState fresh;
  load_popouts({restarted, fresh});
  EXPECT_TRUE(restarted.has_window("popout-2"));
  for (const std::string& call : restarted.calls) {
    EXPECT_FALSE(call.starts_with("set_position") || call.starts_with("set_focus")) << call;
  }
}

TEST_F(PopoutsTest, TheRecordFollowsThePagesPathAndQueryOnly) {
  ASSERT_EQ(open("/dashboard/start"), "");
  const struct {
    std::string url;
    std::string path;
  } cases[] = {
      {"https://portaal.velunor.nl/dashboard/orders?id=5#regel-3", "/dashboard/orders?id=5"},
      {"https://portaal.velunor.nl/dashboard/leeg?#x", "/dashboard/leeg?"},
      {"https://portaal.velunor.nl/dashboard/chat", "/dashboard/chat"},
      {"not a url", "/dashboard/chat"},
  };
  for (const auto& c : cases) {
    page_moves("popout-1", c.url);
    EXPECT_EQ(records().at(0).path, c.path) << c.url;
    EXPECT_EQ(file_text(), format_popouts(records())) << c.url;
  }
  // An unchanged path writes nothing.
  std::filesystem::remove(file());
  page_moves("popout-1", "https://portaal.velunor.nl/dashboard/chat#elders");
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST(PopoutsFile, TextIsExactForZeroOneAndTwoRecords) {
  EXPECT_EQ(format_popouts({}), "[]");
  EXPECT_EQ(format_popouts({{"popout-1", "/dashboard/orders"}}),
            "[\n  {\n    \"label\": \"popout-1\",\n    \"path\": \"/dashboard/orders\"\n  }\n]");
  EXPECT_EQ(format_popouts({{"popout-1", "/dashboard/caf\xC3\xA9?q=\"x\"\\"}, {"popout-3", "/b"}}),
            "[\n  {\n    \"label\": \"popout-1\",\n    \"path\": "
            "\"/dashboard/caf\xC3\xA9?q=\\\"x\\\"\\\\\"\n"
            "  },\n  {\n    \"label\": \"popout-3\",\n    \"path\": \"/b\"\n  }\n]");
}

TEST(PopoutsFile, ReadingIsStrictAboutLabelAndPathOnly) {
  const std::vector<Popout> one = {{"popout-1", "/a"}};
  const struct {
    const char* text;
    std::optional<std::vector<Popout>> expected;
  } cases[] = {
      {"[]", std::vector<Popout>{}},
      {" [ {\"path\":\"/a\" , \"label\":\"popout-1\"} ] \n", one},
      {R"([{"label":"popout-1","path":"/a","extra":{"label":1,"label":2},"extra":3}])", one},
      {"", std::nullopt},
      {"[", std::nullopt},
      {"{}", std::nullopt},
      {"[1]", std::nullopt},
      {R"([{"label":"popout-1"}])", std::nullopt},
      {R"([{"path":"/a"}])", std::nullopt},
      {R"([{"label":1,"path":"/a"}])", std::nullopt},
      {R"([{"label":"popout-1","path":null}])", std::nullopt},
      {R"([{"label":"popout-1","path":"/a","path":"/b"}])", std::nullopt},
      {R"([{"label":"popout-1","label":"popout-1","path":"/a"}])", std::nullopt},
      {"[{\"label\":\"popout-1\",\"path\":\"/a\"}] trailing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_popouts(c.text), c.expected) << c.text;
}

TEST_F(PopoutsTest, RestoreReopensInFileOrderAndDropsWhatCannotBeBuilt) {
  write_file(R"([{"label":"popout-4","path":"/dashboard/b","note":"x"},)"
             R"({"label":"toast","path":"/x"},)"
             R"({"label":"popout-2","path":"//elders.example/kwaad"}])");
  load_popouts(app());
  EXPECT_TRUE(host.has_window("popout-4"));
  EXPECT_FALSE(host.has_window("toast"));
  EXPECT_EQ(host.views.at("popout-2-page").options.content.location,
            "https://portaal.velunor.nl/dashboard/");
  EXPECT_EQ(records(), (std::vector<Popout>{{"popout-4", "/dashboard/b"},
                                            {"popout-2", "//elders.example/kwaad"}}));
  // The dropped record was saved away, and with it the extra key.
  EXPECT_EQ(file_text(), format_popouts(records()));
}

TEST_F(PopoutsTest, AnUnusableFileRestoresNothingAndStaysUntilTheNextSave) {
  const std::string corrupt = R"([{"label":"popout-1","path":"/a"},{"label":"popout-2"}])";
  write_file(corrupt);
  load_popouts(app());
  EXPECT_TRUE(records().empty());
  EXPECT_FALSE(host.has_window("popout-1"));
  EXPECT_EQ(file_text(), corrupt);
  ASSERT_EQ(open("/dashboard/nieuw"), "");
  EXPECT_EQ(file_text(), format_popouts({{"popout-1", "/dashboard/nieuw"}}));
}

TEST_F(PopoutsTest, WithoutADataFolderNothingIsReadOrWrittenButWindowsStillOpen) {
  host.data_folder.clear();
  load_popouts(app());
  ASSERT_EQ(open("/dashboard/x"), "");
  EXPECT_TRUE(host.has_window("popout-1"));
  EXPECT_EQ(records().size(), 1u);
}

}  // namespace
}  // namespace velunor::popouts
