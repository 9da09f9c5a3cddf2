// The unread badge: the overlay image, the tooltip, and where the count goes.

#include "badge/badge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/setup.h"
#include "commands/commands.h"
#include "fake_host.h"
#include "shell/window_shell.h"

namespace velunor::badge {
namespace {

using nlohmann::json;
using testing::FakeHost;

std::array<std::uint8_t, 4> pixel(const host::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const auto at = image.pixels.begin() + (y * image.width + x) * 4;
  return {at[0], at[1], at[2], at[3]};
}

// The committed images are the raw RGBA bytes, 32 x 32 x 4.
std::vector<std::uint8_t> golden(std::uint32_t count) {
  const std::filesystem::path file =
      std::filesystem::path(VELUNOR_TEST_DATA) / ("badge-" + std::to_string(count) + ".rgba");
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BadgeIcon, MatchesTheCommittedImages) {
  for (std::uint32_t count : {1u, 9u, 10u, 4294967295u}) {
    SCOPED_TRACE(count);
    const host::RgbaImage image = draw_badge_icon(count);
    ASSERT_EQ(image.width, 32u);
    ASSERT_EQ(image.height, 32u);
    EXPECT_EQ(image.pixels, golden(count));
  }
  EXPECT_EQ(draw_badge_icon(10), draw_badge_icon(4294967295u)) << "both show 9+";
}

TEST(BadgeIcon, DiscEdgesAndGlyphOrigins) {
  constexpr std::array<std::uint8_t, 4> kWhite = {255, 255, 255, 255};
  const host::RgbaImage one = draw_badge_icon(1);
  EXPECT_EQ(pixel(one, 0, 0), (std::array<std::uint8_t, 4>{217, 45, 32, 0}));
  EXPECT_EQ(pixel(one, 0, 15)[3], 125);
  EXPECT_EQ(pixel(one, 31, 16)[3], 125);
  // "1": its top row is .#. at scale 4 from (10, 6).
  EXPECT_EQ(pixel(one, 14, 6), kWhite);
  EXPECT_NE(pixel(one, 13, 6), kWhite);
  // "8" fills its whole top row from (10, 6) to (21, 9).
  const host::RgbaImage eight = draw_badge_icon(8);
  EXPECT_EQ(pixel(eight, 10, 6), kWhite);
  EXPECT_EQ(pixel(eight, 21, 9), kWhite);
  EXPECT_NE(pixel(eight, 22, 6), kWhite);
  EXPECT_NE(pixel(eight, 9, 6), kWhite);
  // "9+" at scale 3 from (5, 8): the plus's middle row is ### at (17, 14);
  // the centre lies in the gap between the glyphs, on the disc.
  const host::RgbaImage many = draw_badge_icon(10);
  EXPECT_EQ(pixel(many, 15, 15), (std::array<std::uint8_t, 4>{217, 45, 32, 255}));
  EXPECT_EQ(pixel(many, 5, 8), kWhite);
  EXPECT_NE(pixel(many, 5, 7), kWhite);
  EXPECT_EQ(pixel(many, 17, 14), kWhite);
  EXPECT_EQ(pixel(many, 25, 16), kWhite);
  EXPECT_NE(pixel(many, 26, 14), kWhite);
  EXPECT_NE(pixel(many, 17, 11), kWhite);
}

TEST(BadgeTooltip, NamesTheFullCount) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "Velunor"},
      {1, "Velunor \u2014 1 ongelezen bericht"},
      {2, "Velunor \u2014 2 ongelezen berichten"},
      {10, "Velunor \u2014 10 ongelezen berichten"},
      {4294967295u, "Velunor \u2014 4294967295 ongelezen berichten"},
  };
  for (const auto& [count, text] : cases) EXPECT_EQ(badge_tooltip(count), text) << count;
}

class BadgeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VELUNOR_PORTAL_URL");
    ASSERT_TRUE(app::setup(app()).ok());
    ASSERT_TRUE(shell::build_portal_window(app(), "popout-1", std::nullopt).ok());
  }
  app::AppHandle app() { return app::AppHandle{host, state}; }
  std::string set(const json& count, const std::string& view = "main-page") {
    std::string error;
    commands::handle_command(app(), {"desktop_set_badge", {{"count", count}}, {view, "main"}},
                             [&](Result<json> answer) {
                               if (!answer) error = answer.error();
                             });
    return error;
  }
  FakeHost host;
  app::SharedState state;
};

TEST_F(BadgeCommandTest, EverySurfaceFollowsTheCountAndEachMissingOneIsSkipped) {
  EXPECT_EQ(set(7), "");
  EXPECT_EQ(host.overlays.at("main"), draw_badge_icon(7));
  EXPECT_EQ(host.launcher_count, 7u);
  EXPECT_EQ(host.trays.at("velunor").tooltip, "Velunor \u2014 7 ongelezen berichten");

  EXPECT_EQ(set(0), "");
  EXPECT_EQ(host.overlays.at("main"), std::nullopt);
  EXPECT_EQ(host.launcher_count, 0u);
  EXPECT_EQ(host.trays.at("velunor").tooltip, "Velunor");

  // A refused overlay still updates the tooltip; no tray still the overlay.
  host.failing_operations = {"set_overlay_icon"};
  set(3);
  EXPECT_EQ(host.trays.at("velunor").tooltip, "Velunor \u2014 3 ongelezen berichten");
  host.failing_operations.clear();
  host.trays.clear();
  set(4);
  EXPECT_EQ(host.overlays.at("main"), draw_badge_icon(4));
  host.windows.erase("main");
  EXPECT_EQ(set(5), "");
  EXPECT_EQ(host.launcher_count, 5u);
}

TEST_F(BadgeCommandTest, OnlyTheMainPageAndOnlyValidCounts) {
  set(7, "popout-1-page");
  EXPECT_TRUE(host.overlays.empty());
  EXPECT_EQ(host.trays.at("velunor").tooltip, "Velunor");
  for (const json& bad : {json(-1), json(4294967296), json(2.5), json("3"), json(nullptr)}) {
    EXPECT_NE(set(bad), "") << bad.dump();
  }
  EXPECT_TRUE(host.overlays.empty());
  EXPECT_EQ(set(4294967295u), "");
}

}  // namespace
}  // namespace velunor::badge
