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

namespace {

// The X server time a startup id carries after "_TIME", or 0 (now).
std::uint32_t startup_time(const std::string& startup_id) {
  const std::size_t at = startup_id.rfind("_TIME");
  if (at == std::string::npos) return 0;
  std::uint32_t time = 0;
  for (std::size_t i = at + 5; i < startup_id.size(); ++i) {
    const char c = startup_id[i];
    if (c < '0' || c > '9') return 0;
    time = time * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return time;
}

void send_to_root(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type,
                  const std::uint8_t (&data)[20], std::uint32_t mask) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 8;
  event.window = window;
  event.type = type;
  std::memcpy(event.data.data8, data, sizeof data);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_send_event(connection, 0, root, mask, reinterpret_cast<const char*>(&event));
}

// The startup-notification message, in 20-byte pieces: the first piece
// under _NET_STARTUP_INFO_BEGIN, the rest under _NET_STARTUP_INFO, ending
// with a zero byte.
void end_launch_feedback(xcb_connection_t* connection, xcb_window_t window,
                         const std::string& startup_id) {
  std::string message = "remove: ID=\"";
  for (char c : startup_id) {
    if (c == '"' || c == '\\') message += '\\';
    message += c;
  }
  message += '"';
  message += '\0';
  const xcb_atom_t begin = intern(connection, "_NET_STARTUP_INFO_BEGIN");
  const xcb_atom_t more = intern(connection, "_NET_STARTUP_INFO");
  for (std::size_t at = 0; at < message.size(); at += 20) {
    std::uint8_t piece[20] = {};
    std::memcpy(piece, message.data() + at, std::min<std::size_t>(20, message.size() - at));
    send_to_root(connection, window, at == 0 ? begin : more, piece, XCB_EVENT_MASK_PROPERTY_CHANGE);
  }
}

}  // namespace

bool activate_with_startup_id(QWindow& window, const std::string& startup_id) {
  xcb_connection_t* connection = x11_connection();
  if (connection == nullptr) return false;
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t utf8 = intern(connection, "UTF8_STRING");
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, intern(connection, "_NET_STARTUP_ID"),
                      utf8, 8, static_cast<std::uint32_t>(startup_id.size()), startup_id.data());
  // Source 1: a request from an application, at the time of the user's
  // launch.
  xcb_client_message_event_t activate{};
  activate.response_type = XCB_CLIENT_MESSAGE;
  activate.format = 32;
  activate.window = id;
  activate.type = intern(connection, "_NET_ACTIVE_WINDOW");
  activate.data.data32[0] = 1;
  activate.data.data32[1] = startup_time(startup_id);
  activate.data.data32[2] = XCB_WINDOW_NONE;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&activate));
  end_launch_feedback(connection, id, startup_id);
  xcb_flush(connection);
  return true;
}

}  // namespace velunor::host::qt
