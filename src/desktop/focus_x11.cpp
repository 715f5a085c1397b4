// SPDX-License-Identifier: GPL-3.0-or-later
// The focus on X11 (and XWayland's windows): the window manager names the active window in
// the root window's _NET_ACTIVE_WINDOW property; a change of it is a PropertyNotify on the
// root, after which the window's WM_CLASS names the application. The source has its own
// connection, read by a GSource on its descriptor: nothing runs until the server sends.
#include <glib-unix.h>
#include <glib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "desktop/focus_source.h"

namespace tavrik::desktop {

namespace {

xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
  auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Text of a STRING property, which is Latin-1, as UTF-8 (UTF-8 as it is: some clients
// write it there).
std::string as_utf8(std::string text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  g_autofree gchar* converted = g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8",
                                          "ISO-8859-1", nullptr, nullptr, nullptr);
  return converted ? std::string(converted) : std::string();
}

// A property's bytes (of 8-bit or 32-bit items), at most `max_bytes`; empty when missing.
std::string property_bytes(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                           xcb_atom_t type, uint32_t max_bytes = 1024) {
  auto cookie = xcb_get_property(connection, 0, window, property, type, 0, max_bytes / 4);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(connection, cookie, nullptr), &std::free);
  if (!reply || reply->type == XCB_ATOM_NONE) return {};
  const int length = xcb_get_property_value_length(reply.get());
  if (length <= 0) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<size_t>(length));
}

class X11FocusSource final : public FocusSource {
 public:
  X11FocusSource(xcb_connection_t* connection, xcb_window_t root, Callback on_change)
      : connection_(connection), root_(root), on_change_(std::move(on_change)) {}

  ~X11FocusSource() override {
    if (watch_) g_source_remove(watch_);
    if (first_) g_source_remove(first_);
    xcb_disconnect(connection_);
  }
  X11FocusSource(const X11FocusSource&) = delete;
  X11FocusSource& operator=(const X11FocusSource&) = delete;

  std::string_view kind() const override { return "x11"; }

  bool start() {
    active_window_ = intern(connection_, "_NET_ACTIVE_WINDOW");
    net_wm_name_ = intern(connection_, "_NET_WM_NAME");
    utf8_string_ = intern(connection_, "UTF8_STRING");
    if (active_window_ == XCB_ATOM_NONE) return false;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    if (xcb_connection_has_error(connection_)) return false;
    watch_ = g_unix_fd_add(
        xcb_get_file_descriptor(connection_), G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
          return static_cast<X11FocusSource*>(data)->read_events() ? G_SOURCE_CONTINUE
                                                                   : G_SOURCE_REMOVE;
        },
        this);
    // The window active already, told from the loop like every later one.
    first_ = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* source = static_cast<X11FocusSource*>(data);
          source->first_ = 0;
          source->look();
          source->read_events();
          return G_SOURCE_REMOVE;
        },
        this);
    return true;
  }

 private:
  // Every event read, including those the replies above pulled in with them: they wait in
  // the connection's queue, where the descriptor would not wake the loop for them again.
  bool read_events() {
    bool changed = true;
    while (changed) {
      changed = false;
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
          const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
          changed = changed || (notify->window == root_ && notify->atom == active_window_);
        }
        std::free(event);
      }
      if (changed) look();
    }
    if (xcb_connection_has_error(connection_)) {
      // The display went away: no focus to follow any more.
      watch_ = 0;
      return false;
    }
    return true;
  }

  void look() {
    const std::string active =
        property_bytes(connection_, root_, active_window_, XCB_ATOM_WINDOW, 4);
    xcb_window_t window = XCB_WINDOW_NONE;
    if (active.size() == 4) std::memcpy(&window, active.data(), 4);
    FocusedApp app;
    if (window != XCB_WINDOW_NONE) {
      // WM_CLASS is the instance and the class, each ending in a NUL byte.
      const std::string classes =
          property_bytes(connection_, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
      const size_t end = classes.find('\0');
      if (end != std::string::npos) {
        const std::string rest = classes.substr(end + 1);
        app.id = as_utf8(rest.substr(0, rest.find('\0')));
        if (app.id.empty()) app.id = as_utf8(classes.substr(0, end));
      }
      app.name = property_bytes(connection_, window, net_wm_name_, utf8_string_);
      if (app.name.empty()) {
        app.name = as_utf8(property_bytes(connection_, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
      }
      if (!g_utf8_validate(app.name.data(), static_cast<gssize>(app.name.size()), nullptr)) {
        app.name.clear();
      }
    }
    if (started_ && app.id == last_.id) return;
    started_ = true;
    last_ = app;
    on_change_(app);
  }

  xcb_connection_t* connection_;
  xcb_window_t root_;
  Callback on_change_;
  guint watch_ = 0;
  guint first_ = 0;
  xcb_atom_t active_window_ = XCB_ATOM_NONE;
  xcb_atom_t net_wm_name_ = XCB_ATOM_NONE;
  xcb_atom_t utf8_string_ = XCB_ATOM_NONE;
  bool started_ = false;
  FocusedApp last_;
};

}  // namespace

std::unique_ptr<FocusSource> make_x11_focus_source(FocusSource::Callback on_change) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  int screen_number = 0;
  xcb_connection_t* connection = xcb_connect(display, &screen_number);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) {
    xcb_disconnect(connection);
    return nullptr;
  }
  auto source =
      std::make_unique<X11FocusSource>(connection, screens.data->root, std::move(on_change));
  if (!source->start()) return nullptr;
  return source;
}

}  // namespace tavrik::desktop
