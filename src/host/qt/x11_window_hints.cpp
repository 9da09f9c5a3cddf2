#include "host/qt/x11_window_hints.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QRect>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velunor::host::qt {
namespace {

xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
  const auto cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

xcb_connection_t* x11_connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

void skip_taskbar_and_pager(QWindow& window) {
  xcb_connection_t* connection = x11_connection();
  if (connection == nullptr) return;
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t state = intern(connection, "_NET_WM_STATE");
  if (state == XCB_ATOM_NONE) return;

  // Keep whatever states are already there; add ours once.
  std::vector<xcb_atom_t> states;
  const auto cookie = xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64);
  if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
    if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
      const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
      states.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
  }
  for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    const xcb_atom_t atom = intern(connection, name);
    if (atom != XCB_ATOM_NONE && std::find(states.begin(), states.end(), atom) == states.end()) {
      states.push_back(atom);
    }
  }
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(states.size()), states.data());
  xcb_flush(connection);
}

void place_exactly(QWindow& window, const QRect& physical, bool fixed_size) {
  xcb_connection_t* connection = x11_connection();
  if (connection == nullptr) return;
  const auto id = static_cast<xcb_window_t>(window.winId());
  // WM_NORMAL_HINTS: flags, four obsolete fields, minimum, maximum, resize
  // steps, aspects, base size, gravity.
  constexpr std::uint32_t kUserPosition = 1, kUserSize = 2, kMinimum = 16, kMaximum = 32,
                          kGravity = 512;
  constexpr std::uint32_t kNorthWestGravity = 1;
  const auto width = static_cast<std::uint32_t>(physical.width());
  const auto height = static_cast<std::uint32_t>(physical.height());
  std::uint32_t hints[18] = {};
  hints[0] = kUserPosition | kUserSize | kGravity | (fixed_size ? kMinimum | kMaximum : 0);
  hints[1] = static_cast<std::uint32_t>(physical.x());
  hints[2] = static_cast<std::uint32_t>(physical.y());
  hints[3] = width;
  hints[4] = height;
  if (fixed_size) {
    hints[5] = hints[7] = width;
    hints[6] = hints[8] = height;
  }
  hints[17] = kNorthWestGravity;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS,
                      XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  const std::uint32_t geometry[] = {hints[1], hints[2], width, height};
  xcb_configure_window(connection, id,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT,
                       geometry);
  xcb_flush(connection);
}

}  // namespace velunor::host::qt
