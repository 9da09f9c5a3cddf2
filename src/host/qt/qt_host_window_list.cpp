// The window and view lists and a window's outer size, asked from any thread.

#include "host/qt/qt_host.h"
#include "host/qt/qt_host_helpers.h"

namespace velunor::host::qt {

Result<PhysicalSize> QtHost::outer_size(std::string_view label) const {
  return on_main_thread([&]() -> Result<PhysicalSize> {
    auto found = window(label);
    if (!found) return make_error(found.error());
    // Our windows have no frame, but a window manager may still add one.
    return physical((*found)->frameGeometry().size(), (*found)->devicePixelRatioF());
  });
}

std::vector<std::string> QtHost::window_labels() const {
  return on_main_thread([&] {
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows_) {
      if (!window.isNull()) labels.push_back(label);
    }
    return labels;
  });
}

std::vector<std::string> QtHost::view_labels() const {
  return on_main_thread([&] {
    std::vector<std::string> labels;
    for (const auto& [label, view] : views_) {
      if (!view.isNull()) labels.push_back(label);
    }
    return labels;
  });
}

}  // namespace velunor::host::qt
