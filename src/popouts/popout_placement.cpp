#include "popouts/popout_placement.h"

#include <cstdint>

#include "shell/window_shell.h"

namespace velunor::popouts {

std::optional<host::Monitor> popout_monitor(const std::optional<host::Monitor>& main_monitor,
                                            const std::vector<host::Monitor>& monitors) {
  const host::Monitor* chosen = nullptr;
  std::uint64_t chosen_area = 0;
  for (const host::Monitor& candidate : monitors) {
    if (main_monitor && candidate.position == main_monitor->position) continue;
    const std::uint64_t area =
        std::uint64_t{candidate.size.width} * std::uint64_t{candidate.size.height};
    if (chosen == nullptr || area >= chosen_area) {
      chosen = &candidate;
      chosen_area = area;
    }
  }
  if (chosen != nullptr) return *chosen;
  return main_monitor;
}

host::PhysicalPosition popout_position(const host::Monitor& monitor, host::PhysicalSize outer,
                                       std::size_t count) {
  const auto step = static_cast<std::int32_t>(monitor.scale_factor * 32);
  const std::int32_t offset = count >= 2 ? static_cast<std::int32_t>(count - 1) * step : 0;
  const auto centred = [](std::int32_t start, std::uint32_t area, std::uint32_t size) {
    return start + (static_cast<std::int32_t>(area) - static_cast<std::int32_t>(size)) / 2;
  };
  return {
      centred(monitor.work_area_position.x, monitor.work_area_size.width, outer.width) + offset,
      centred(monitor.work_area_position.y, monitor.work_area_size.height, outer.height) + offset};
}

void place_popout(app::AppHandle app, std::string_view window) {
  host::Host& host = app.host;
  std::optional<host::Monitor> main_monitor;
  if (host.has_window(shell::kMainWindow)) {
    if (auto current = host.current_monitor(shell::kMainWindow); current) main_monitor = *current;
  }
  const std::optional<host::Monitor> monitor = popout_monitor(main_monitor, host.monitors());
  if (!monitor) return;
  const auto outer = host.outer_size(window);
  if (!outer) return;
  const std::size_t count =
      app.state.popouts.locked([](const std::vector<Popout>& records) { return records.size(); });
  (void)host.set_position(window, popout_position(*monitor, *outer, count));
}

}  // namespace velunor::popouts
