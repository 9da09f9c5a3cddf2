#include "host/window_state_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
  states["popout-2"] = {100, 100, 900, 820, false, true, false, true};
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

}  // namespace
}  // namespace velunor::host
