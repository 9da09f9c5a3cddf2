// A small X client for the end-to-end tests.
//
//   velunor-x11-probe dock HEIGHT
//     Maps a dock of HEIGHT pixels along the bottom of the screen that
//     reserves its strip (a panel, as desktops have), prints its window id
//     and stays until it is killed.
//   velunor-x11-probe watch-map WINDOW
//     Prints "map MS" and "unmap MS" (wall-clock milliseconds) each time the
//     window is mapped or unmapped, until it is destroyed or the probe killed.
//   velunor-x11-probe watch-root 0
//     Prints the requests clients send to the window manager through the
//     root window: "active-window WINDOW SOURCE TIME" for each
//     _NET_ACTIVE_WINDOW, "startup-info TEXT" for each startup-notification
//     message.
//   velunor-x11-probe close WINDOW
//     Asks the window manager to close the window (_NET_CLOSE_WINDOW), as a
//     taskbar or pager does, then exits.
//   velunor-x11-probe watch-first-paint HEIGHT
//     Waits for the first top-level window to be mapped, then watches the
//     strip of HEIGHT pixels along its top until something is drawn there
//     (three or more colours). Prints "map MS" and "paint MS" in the
//     monotonic clock's milliseconds, then exits.
//   velunor-x11-probe watch-paints HEIGHT
//     As watch-first-paint, and then goes on watching the page's band below
//     that strip until text or pictures show there (two or more colours):
//     prints "content MS" as well, then exits. With HEIGHT 0 it watches
//     for content only, from the window's top.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
  const auto cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

void set_cardinals(xcb_connection_t* connection, xcb_window_t window, const char* name,
                   const std::vector<std::uint32_t>& values) {
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, intern(connection, name),
                      XCB_ATOM_CARDINAL, 32, static_cast<std::uint32_t>(values.size()),
                      values.data());
}

double monotonic_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

long long wall_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int dock(xcb_connection_t* connection, xcb_screen_t* screen, std::uint16_t height) {
  const xcb_window_t window = xcb_generate_id(connection);
  const std::uint16_t width = screen->width_in_pixels;
  const auto top = static_cast<std::int16_t>(screen->height_in_pixels - height);
  const std::uint32_t values[] = {0x2d3e50u};
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, top, width, height,
                    0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                    values);
  const xcb_atom_t dock_type = intern(connection, "_NET_WM_WINDOW_TYPE_DOCK");
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                      intern(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock_type);
  // left, right, top, bottom, then the start and end of each strip.
  set_cardinals(connection, window, "_NET_WM_STRUT", {0, 0, 0, height});
  set_cardinals(connection, window, "_NET_WM_STRUT_PARTIAL",
                {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint32_t>(width - 1)});
  xcb_map_window(connection, window);
  xcb_flush(connection);
  std::printf("0x%x\n", window);
  std::fflush(stdout);
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) std::free(event);
  return 0;
}

int watch_map(xcb_connection_t* connection, xcb_window_t window) {
  const std::uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, mask);
  xcb_flush(connection);
  std::printf("watching\n");
  std::fflush(stdout);
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
    const std::uint8_t type = event->response_type & 0x7f;
    std::free(event);
    if (type == XCB_MAP_NOTIFY) std::printf("map %lld\n", wall_clock_ms());
    if (type == XCB_UNMAP_NOTIFY) std::printf("unmap %lld\n", wall_clock_ms());
    if (type == XCB_DESTROY_NOTIFY) break;
    std::fflush(stdout);
  }
  return 0;
}

int watch_root(xcb_connection_t* connection, xcb_screen_t* screen) {
  const std::uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                XCB_EVENT_MASK_PROPERTY_CHANGE};
  xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, mask);
  const xcb_atom_t active = intern(connection, "_NET_ACTIVE_WINDOW");
  const xcb_atom_t info_begin = intern(connection, "_NET_STARTUP_INFO_BEGIN");
  const xcb_atom_t info = intern(connection, "_NET_STARTUP_INFO");
  xcb_flush(connection);
  std::printf("watching\n");
  std::fflush(stdout);
  std::string message;
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
    if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
      const auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
      if (client->type == active) {
        std::printf("active-window 0x%x %u %u\n", client->window, client->data.data32[0],
                    client->data.data32[1]);
      } else if (client->type == info_begin || client->type == info) {
        if (client->type == info_begin) message.clear();
        const auto* bytes = client->data.data8;
        for (int i = 0; i < 20; ++i) {
          if (bytes[i] == 0) {
            std::printf("startup-info %s\n", message.c_str());
            message.clear();
            break;
          }
          message += static_cast<char>(bytes[i]);
        }
      }
      std::fflush(stdout);
    }
    std::free(event);
  }
  return 0;
}

int request_close(xcb_connection_t* connection, xcb_screen_t* screen, xcb_window_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = intern(connection, "_NET_CLOSE_WINDOW");
  message.data.data32[0] = XCB_CURRENT_TIME;
  message.data.data32[1] = 2;  // the source: a pager or taskbar
  xcb_send_event(connection, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  // Round trip, so that the request is out before the probe exits.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  return 0;
}

xcb_window_t wait_for_first_map(xcb_connection_t* connection, xcb_screen_t* screen,
                                std::uint16_t& width) {
  const std::uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
  xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, mask);
  xcb_flush(connection);
  std::printf("watching\n");
  std::fflush(stdout);
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
    if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
      const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
      const xcb_window_t window = mapped->window;
      const bool override_redirect = mapped->override_redirect != 0;
      std::free(event);
      if (override_redirect) continue;
      auto* geometry =
          xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
      if (geometry == nullptr) continue;
      width = geometry->width;
      std::free(geometry);
      // Engine helper windows are tiny; the program's window is not.
      if (width < 200) continue;
      return window;
    }
    std::free(event);
  }
  return XCB_WINDOW_NONE;
}

// Whether the band of rows [top, top + height) shows `enough` colours.
bool band_has_colours(xcb_connection_t* connection, xcb_window_t window, std::uint16_t width,
                      std::int16_t top, std::uint16_t height, std::size_t enough) {
  auto* image = xcb_get_image_reply(
      connection,
      xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, top, width, height, ~0u),
      nullptr);
  if (image == nullptr) return false;
  const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
  const int count = xcb_get_image_data_length(image) / 4;
  std::vector<std::uint32_t> colours;
  for (int i = 0; i < count && colours.size() < enough; ++i) {
    const std::uint32_t colour = pixels[i] & 0xffffffu;
    bool seen = false;
    for (std::uint32_t known : colours) seen = seen || known == colour;
    if (!seen) colours.push_back(colour);
  }
  std::free(image);
  return colours.size() >= enough;
}

bool strip_is_drawn(xcb_connection_t* connection, xcb_window_t window, std::uint16_t width,
                    std::uint16_t height) {
  return band_has_colours(connection, window, width, 0, height, 3);
}

// Polls until `drawn` holds; false when the display went away.
template <typename Check>
bool wait_until(xcb_connection_t* connection, Check drawn) {
  while (!drawn()) {
    if (xcb_connection_has_error(connection) != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  return true;
}

int watch_first_paint(xcb_connection_t* connection, xcb_screen_t* screen, std::uint16_t height,
                      bool then_content) {
  std::uint16_t width = 0;
  const xcb_window_t window = wait_for_first_map(connection, screen, width);
  if (window == XCB_WINDOW_NONE) return 1;
  std::printf("map %.1f\n", monotonic_ms());
  std::fflush(stdout);
  // A window without a strip of its own (HEIGHT 0) has no first paint to wait for.
  if (height > 0) {
    if (!wait_until(connection,
                    [&] { return strip_is_drawn(connection, window, width, height); })) {
      return 1;
    }
    std::printf("paint %.1f\n", monotonic_ms());
    std::fflush(stdout);
  }
  if (!then_content) return 0;
  // The page's first lines: below the strip, where a heading or a picture
  // shows first; a page still blank is one colour.
  const auto top = static_cast<std::int16_t>(height + 16);
  if (!wait_until(connection,
                  [&] { return band_has_colours(connection, window, width, top, 80, 2); })) {
    return 1;
  }
  std::printf("content %.1f\n", monotonic_ms());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: velunor-x11-probe dock HEIGHT | watch-map WINDOW | watch-root 0 |"
                 " watch-first-paint HEIGHT | watch-paints HEIGHT\n");
    return 2;
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    std::fprintf(stderr, "velunor-x11-probe: no X display\n");
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const std::string mode = argv[1];
  const unsigned long number = std::strtoul(argv[2], nullptr, 0);
  if (mode == "dock") return dock(connection, screen, static_cast<std::uint16_t>(number));
  if (mode == "watch-map") return watch_map(connection, static_cast<xcb_window_t>(number));
  if (mode == "watch-root") return watch_root(connection, screen);
  if (mode == "close") return request_close(connection, screen, static_cast<xcb_window_t>(number));
  if (mode == "watch-first-paint") {
    return watch_first_paint(connection, screen, static_cast<std::uint16_t>(number), false);
  }
  if (mode == "watch-paints") {
    return watch_first_paint(connection, screen, static_cast<std::uint16_t>(number), true);
  }
  std::fprintf(stderr, "velunor-x11-probe: unknown mode %s\n", argv[1]);
  return 2;
}
