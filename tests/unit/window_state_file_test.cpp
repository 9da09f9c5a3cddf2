#include "host/window_state_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

namespace velunor::host {
namespace {

namespace fs = std::filesystem;

class WindowStateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("velunor-state-" + std::to_string(::getpid()));
    fs::remove_all(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

TEST_F(WindowStateFileTest, RoundTripsThroughANewFolder) {
  SavedWindowStates states;
  states["main"] = {-20, 40, 1440, 900, true, false, false, false};
  states["popout-2"] = {100, 100, 900, 820, false, true, false, true, 1.75};
  const fs::path file = folder / "nested" / ".window-state.json";
  ASSERT_TRUE(write_window_states(file, states).ok());
  EXPECT_EQ(read_window_states(file), states);
  // Nothing but the file itself is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(WindowStateFileTest, MissingOrCorruptFileGivesNoStates) {
  EXPECT_TRUE(read_window_states(folder / "absent.json").empty());
  for (const char* text : {"", "{", "[]", "null", "\x89PNG\r\n", "{\"main\": 5}"}) {
    EXPECT_TRUE(parse_window_states(text).empty()) << text;
  }
  // Deeper or larger than any file this store writes.
  const std::string entry = R"("main": {"x": 1, "y": 2, "width": 800, "height": 600,
    "maximized": false, "visible": true, "decorations": false, "fullscreen": false})";
  ASSERT_EQ(parse_window_states("{" + entry + "}").size(), 1u);
  EXPECT_TRUE(parse_window_states("{" + entry + R"(, "deep": {"a": [[]]}})").empty());
  EXPECT_TRUE(parse_window_states("{" + entry + "}" + std::string(2 << 20, ' ')).empty());
}

TEST(FitToScreensTest, SavedGeometryLandsOnAScreenThatHoldsIt) {
  // Side by side: a 1920 × 1050 work area (primary, a panel below) and a
  // 2560 × 1440 one to its right.
  const ScreenArea left{{0, 0, 1920, 1050}, true};
  const ScreenArea right{{1920, 0, 2560, 1440}, false};
  const ScreenArea both[] = {right, left};
  constexpr auto kHuge = static_cast<std::uint32_t>(INT32_MAX);
  const struct {
    const char* what;
    SavedWindowState saved;
    WindowGeometry placed;
  } cases[] = {
      {"fits: kept", {100, 50, 1440, 900}, {100, 50, 1440, 900}},
      {"across both screens: kept", {1500, 100, 1000, 800}, {1500, 100, 1000, 800}},
      {"on the larger screen", {2000, 100, 2400, 1400}, {2000, 100, 2400, 1400}},
      {"too large: the work area", {0, 0, 30000, 30000}, {1920, 0, 2560, 1440}},
      {"too large at the origin", {0, 0, kHuge, kHuge}, {1920, 0, 2560, 1440}},
      {"too tall only: moved up", {100, 500, 800, 1200}, {100, 0, 800, 1050}},
      {"mostly on the left screen", {-100, 10, 1600, 900}, {-100, 10, 1600, 900}},
      {"off every screen: centred on the primary", {-5000, -5000, 800, 600}, {560, 225, 800, 600}},
      {"far off and huge", {INT32_MAX, INT32_MIN, kHuge, kHuge}, {0, 0, 1920, 1050}},
      {"just past the right edge", {4480, 0, 800, 600}, {560, 225, 800, 600}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_to_screens(c.saved, both), c.placed) << c.what;
  }
  // Without a primary screen, the first one.
  const ScreenArea lone[] = {{{0, 0, 1280, 1000}, false}};
  EXPECT_EQ(fit_to_screens({-9000, 0, 2000, 600}, lone), (WindowGeometry{0, 200, 1280, 600}));
  EXPECT_EQ(fit_to_screens({0, 0, 800, 600}, {}), std::nullopt);
}

TEST_F(WindowStateFileTest, MalformedEntriesAreSkippedOthersKept) {
  const auto states = parse_window_states(R"({
    "main": {"x": 1, "y": 2, "width": 800, "height": 600, "maximized": false,
             "visible": true, "decorations": false, "fullscreen": false},
    "popout-1": {"x": "1", "y": 2, "width": 800, "height": 600, "maximized": false,
                 "visible": true, "decorations": false, "fullscreen": false},
    "popout-2": {"x": 1, "y": 2, "width": 0, "height": 600, "maximized": false,
                 "visible": true, "decorations": false, "fullscreen": false},
    "popout-3": {"x": 1, "y": 2, "width": 99999999999, "height": 600, "maximized": false,
                 "visible": true, "decorations": false, "fullscreen": false}
  })");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states.at("main").width, 800u);
}

TEST_F(WindowStateFileTest, ZoomIsOptionalAndOnlyTakenInTheEnginesRange) {
  const std::string place = R"("x": 1, "y": 2, "width": 800, "height": 600, "maximized": false,
    "visible": true, "decorations": false, "fullscreen": false)";
  const struct {
    const char* zoom;  // the field's value, or nothing for a file without it
    std::optional<double> read;
  } cases[] = {
      {nullptr, std::nullopt},
      {"1.25", 1.25},
      {"3", 3.0},
      {"0.25", 0.25},
      {"5", 5.0},
      {"0.2", std::nullopt},
      {"5.5", std::nullopt},
      {"-1", std::nullopt},
      {"\"1.5\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string entry =
        c.zoom == nullptr ? place : place + R"(, "zoom": )" + std::string(c.zoom);
    const auto states = parse_window_states(R"({"main": {)" + entry + "}}");
    // An unusable zoom costs the entry nothing else.
    ASSERT_EQ(states.size(), 1u) << entry;
    EXPECT_EQ(states.at("main").width, 800u);
    EXPECT_EQ(states.at("main").zoom, c.read) << entry;
  }
  // Without a zoom the entry is written as before it was kept.
  SavedWindowStates states;
  states["main"] = {1, 2, 800, 600};
  EXPECT_EQ(serialize_window_states(states).find("zoom"), std::string::npos);
}

}  // namespace
}  // namespace velunor::host
