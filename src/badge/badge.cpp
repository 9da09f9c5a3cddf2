#include "badge/badge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "app/tray.h"
#include "shell/window_shell.h"

namespace velunor::badge {
namespace {

// Five rows of three pixels; the highest of the three bits is the left one.
using Glyph = std::array<std::uint8_t, 5>;
constexpr std::array<Glyph, 10> kDigits = {{
    {0b111, 0b101, 0b101, 0b101, 0b111},
    {0b010, 0b110, 0b010, 0b010, 0b111},
    {0b111, 0b001, 0b111, 0b100, 0b111},
    {0b111, 0b001, 0b111, 0b001, 0b111},
    {0b101, 0b101, 0b111, 0b001, 0b001},
    {0b111, 0b100, 0b111, 0b001, 0b111},
    {0b111, 0b100, 0b111, 0b101, 0b111},
    {0b111, 0b001, 0b010, 0b010, 0b010},
    {0b111, 0b101, 0b111, 0b101, 0b111},
    {0b111, 0b101, 0b111, 0b001, 0b111},
}};
constexpr Glyph kPlus = {0b000, 0b010, 0b111, 0b010, 0b000};

constexpr std::array<std::uint8_t, 3> kDiscColour = {217, 45, 32};

void set_pixel(host::RgbaImage& image, std::uint32_t x, std::uint32_t y,
               std::array<std::uint8_t, 4> rgba) {
  std::copy(rgba.begin(), rgba.end(), image.pixels.begin() + (y * image.width + x) * 4);
}

}  // namespace

host::RgbaImage draw_badge_icon(std::uint32_t count) {
  host::RgbaImage image{kBadgeSize, kBadgeSize,
                        std::vector<std::uint8_t>(kBadgeSize * kBadgeSize * 4)};
  for (std::uint32_t y = 0; y < kBadgeSize; ++y) {
    for (std::uint32_t x = 0; x < kBadgeSize; ++x) {
      const double distance = std::hypot(x - 15.5, y - 15.5);
      const double coverage = std::clamp(16.0 - distance, 0.0, 1.0);
      const auto alpha = static_cast<std::uint8_t>(coverage * 255);
      set_pixel(image, x, y, {kDiscColour[0], kDiscColour[1], kDiscColour[2], alpha});
    }
  }
  std::vector<Glyph> glyphs;
  std::uint32_t scale = 4;
  if (count <= 9) {
    glyphs = {kDigits[count]};
  } else {
    glyphs = {kDigits[9], kPlus};
    scale = 3;
  }
  const auto n = static_cast<std::uint32_t>(glyphs.size());
  const std::uint32_t x0 = (kBadgeSize - (4 * n - 1) * scale) / 2;
  const std::uint32_t y0 = (kBadgeSize - 5 * scale) / 2;
  for (std::uint32_t k = 0; k < n; ++k) {
    for (std::uint32_t row = 0; row < 5; ++row) {
      for (std::uint32_t column = 0; column < 3; ++column) {
        if ((glyphs[k][row] & (0b100 >> column)) == 0) continue;
        const std::uint32_t left = x0 + 4 * scale * k + column * scale;
        const std::uint32_t top = y0 + row * scale;
        for (std::uint32_t y = top; y < top + scale; ++y) {
          for (std::uint32_t x = left; x < left + scale; ++x) {
            set_pixel(image, x, y, {255, 255, 255, 255});
          }
        }
      }
    }
  }
  return image;
}

std::string badge_tooltip(std::uint32_t count) {
  if (count == 0) return "Velunor";
  if (count == 1) return "Velunor \u2014 1 ongelezen bericht";
  return "Velunor \u2014 " + std::to_string(count) + " ongelezen berichten";
}

void set_badge(app::AppHandle app, std::uint32_t count) {
  host::Host& host = app.host;
  if (host.has_window(shell::kMainWindow)) {
    std::optional<host::RgbaImage> overlay;
    if (count > 0) overlay = draw_badge_icon(count);
    (void)host.set_overlay_icon(shell::kMainWindow, overlay);
  }
  host.set_launcher_count(count);
  (void)host.set_tray_tooltip(app::kTrayId, badge_tooltip(count));
}

}  // namespace velunor::badge
