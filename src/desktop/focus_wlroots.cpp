// SPDX-License-Identifier: GPL-3.0-or-later
// The focus on wlroots compositors (Sway, Hyprland, labwc, niri, river): a client of their
// list of toplevel windows, zwlr_foreign_toplevel_manager_v1, on a Wayland connection of
// its own. The connection's descriptor is a GSource on the main loop, read only when the
// compositor writes; nothing wakes the process while the focus stays where it is.
#include "desktop/focus_source.h"

#if TAVRIK_HAVE_WAYLAND

#include <errno.h>
#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "desktop/toplevel_focus.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace tavrik::desktop {
namespace {

// The newest version of the protocol this client knows.
constexpr uint32_t kManagerVersion = 3;
// How long the start waits for the compositor to list its globals.
constexpr int kStartTimeoutMs = 2000;

// The compositor's socket, as WAYLAND_DISPLAY names it (a path, or a name in
// XDG_RUNTIME_DIR). libwayland's own connect would take WAYLAND_SOCKET first, a descriptor
// handed to the process for its toolkit's connection, and fall back to "wayland-0" without
// WAYLAND_DISPLAY; this source takes neither.
int connect_socket() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!display || !*display) return -1;
  std::string path;
  if (display[0] == '/') {
    path = display;
  } else {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return -1;
    path = std::string(runtime) + "/" + display;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Waits, at most `timeout_ms`, until the compositor has answered everything sent so far
// (the start's one wait; afterwards everything comes through the main loop).
bool roundtrip(wl_display* display, int timeout_ms) {
  bool answered = false;
  static const wl_callback_listener kListener = {
      .done = [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; },
  };
  wl_callback* callback = wl_display_sync(display);
  wl_callback_add_listener(callback, &kListener, &answered);
  const gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  while (!answered) {
    if (wl_display_prepare_read(display) != 0) {
      if (wl_display_dispatch_pending(display) < 0) break;
      continue;
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      break;
    }
    const gint64 left_ms = (deadline - g_get_monotonic_time()) / 1000;
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    const int ready = left_ms > 0 ? poll(&fd, 1, static_cast<int>(left_ms)) : 0;
    if (ready <= 0) {
      wl_display_cancel_read(display);
      if (ready < 0 && errno == EINTR) continue;
      break;
    }
    if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) break;
  }
  wl_callback_destroy(callback);
  return answered;
}

class WlrootsFocusSource;

// The main loop's watch on the connection: before the loop sleeps, the events already
// queued are dispatched and the requests made are sent; it wakes when the compositor writes.
struct DisplaySource {
  GSource base;
  WlrootsFocusSource* owner;
  gpointer fd_tag;
  bool reading;
};

class WlrootsFocusSource final : public FocusSource {
 public:
  explicit WlrootsFocusSource(Callback on_change) : on_change_(std::move(on_change)) {}
  WlrootsFocusSource(const WlrootsFocusSource&) = delete;
  WlrootsFocusSource& operator=(const WlrootsFocusSource&) = delete;

  ~WlrootsFocusSource() override {
    if (source_) {
      auto* s = reinterpret_cast<DisplaySource*>(source_);
      if (s->reading) wl_display_cancel_read(display_);
      g_source_destroy(source_);
      g_source_unref(source_);
    }
    for (auto* handle : handles_) zwlr_foreign_toplevel_handle_v1_destroy(handle);
    if (manager_) zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
  }

  std::string_view kind() const override { return "wlroots"; }

  // Connects and binds the manager; false when there is no compositor or it offers none.
  bool start() {
    const int fd = connect_socket();
    if (fd < 0) return false;
    display_ = wl_display_connect_to_fd(fd);  // owns fd from here, even when it fails
    if (!display_) return false;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    if (!roundtrip(display_, kStartTimeoutMs) || !manager_) return false;

    static GSourceFuncs funcs = {
        .prepare = prepare,
        .check = check,
        .dispatch = dispatch,
        .finalize = nullptr,
        .closure_callback = nullptr,
        .closure_marshal = nullptr,
    };
    source_ = g_source_new(&funcs, sizeof(DisplaySource));
    auto* s = reinterpret_cast<DisplaySource*>(source_);
    s->owner = this;
    s->reading = false;
    s->fd_tag = g_source_add_unix_fd(source_, wl_display_get_fd(display_),
                                     static_cast<GIOCondition>(G_IO_IN | G_IO_ERR | G_IO_HUP));
    g_source_set_name(source_, "tavrik wlroots focus");
    g_source_attach(source_, g_main_context_get_thread_default());
    return true;
  }

 private:
  // ---- The main loop's side ----

  static gboolean prepare(GSource* source, gint* timeout) {
    auto* s = reinterpret_cast<DisplaySource*>(source);
    *timeout = -1;
    WlrootsFocusSource& self = *s->owner;
    // Broken, or just started: what the start read may already tell a focus.
    if (self.broken_ || self.first_) return TRUE;
    if (s->reading) return FALSE;
    // Events already queued: dispatch them before reading more.
    if (wl_display_prepare_read(self.display_) != 0) return TRUE;
    s->reading = true;
    self.flush();
    return FALSE;
  }

  static gboolean check(GSource* source) {
    auto* s = reinterpret_cast<DisplaySource*>(source);
    WlrootsFocusSource& self = *s->owner;
    const GIOCondition events = g_source_query_unix_fd(source, s->fd_tag);
    if (s->reading) {
      s->reading = false;
      if (events & (G_IO_IN | G_IO_ERR | G_IO_HUP)) {
        if (wl_display_read_events(self.display_) < 0) self.broken_ = true;
      } else {
        wl_display_cancel_read(self.display_);
      }
    }
    return self.broken_ || events != 0;
  }

  static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
    WlrootsFocusSource& self = *reinterpret_cast<DisplaySource*>(source)->owner;
    if (!self.broken_ && wl_display_dispatch_pending(self.display_) < 0) self.broken_ = true;
    if (self.broken_ || self.finished_) {
      // The compositor went away or withdrew its list: nothing has the focus any more,
      // as far as this source can tell, and nothing more will come.
      self.focus_.clear();
      self.source_ = nullptr;
      g_source_unref(source);  // the loop keeps its own reference until this returns
      self.report();
      return G_SOURCE_REMOVE;
    }
    self.first_ = false;
    self.flush();
    self.report();  // last: the callback may destroy this source
    return G_SOURCE_CONTINUE;
  }

  // Sends the requests made (handles destroyed); when the socket is full, waits until it
  // can take more. The watch is changed only when that changes: changing it wakes the loop.
  void flush() {
    const bool full = wl_display_flush(display_) < 0 && errno == EAGAIN;
    auto* s = reinterpret_cast<DisplaySource*>(source_);
    if (!s || full == waiting_to_write_) return;
    waiting_to_write_ = full;
    const auto events =
        static_cast<GIOCondition>(G_IO_IN | G_IO_ERR | G_IO_HUP | (full ? G_IO_OUT : 0));
    g_source_modify_unix_fd(source_, s->fd_tag, events);
  }

  void report() {
    if (auto change = focus_.settle()) on_change_(*change);
  }

  // ---- The protocol's events ----

  static void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                        uint32_t version) {
    auto& self = *static_cast<WlrootsFocusSource*>(data);
    if (self.manager_ ||
        std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
      return;
    self.manager_name_ = name;
    self.manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface,
                         std::min(version, kManagerVersion)));
    zwlr_foreign_toplevel_manager_v1_add_listener(self.manager_, &kManagerListener, &self);
  }

  static void on_global_remove(void* data, wl_registry*, uint32_t name) {
    auto& self = *static_cast<WlrootsFocusSource*>(data);
    if (self.manager_ && name == self.manager_name_) self.finished_ = true;
  }

  static void on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                          zwlr_foreign_toplevel_handle_v1* handle) {
    auto& self = *static_cast<WlrootsFocusSource*>(data);
    self.handles_.insert(handle);
    self.focus_.created(key(handle));
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, &self);
  }

  static void on_finished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
    auto& self = *static_cast<WlrootsFocusSource*>(data);
    // The compositor has destroyed its side; only the proxy is left to free.
    zwlr_foreign_toplevel_manager_v1_destroy(manager);
    self.manager_ = nullptr;
    self.finished_ = true;
  }

  static ToplevelFocus::Key key(zwlr_foreign_toplevel_handle_v1* handle) {
    return reinterpret_cast<ToplevelFocus::Key>(handle);
  }

  static void on_title(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* title) {
    static_cast<WlrootsFocusSource*>(data)->focus_.title(key(handle), title ? title : "");
  }

  static void on_app_id(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* id) {
    static_cast<WlrootsFocusSource*>(data)->focus_.app_id(key(handle), id ? id : "");
  }

  static void on_state(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* state) {
    bool activated = false;
    const auto* values = static_cast<const uint32_t*>(state->data);
    for (size_t i = 0; i < state->size / sizeof(uint32_t); ++i) {
      if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) activated = true;
    }
    static_cast<WlrootsFocusSource*>(data)->focus_.activated(key(handle), activated);
  }

  static void on_done(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    static_cast<WlrootsFocusSource*>(data)->focus_.done(key(handle));
  }

  static void on_closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto& self = *static_cast<WlrootsFocusSource*>(data);
    self.focus_.closed(key(handle));
    self.handles_.erase(handle);
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
  }

  static void on_output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
  static void on_parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {
  }

  static constexpr wl_registry_listener kRegistryListener = {
      .global = on_global,
      .global_remove = on_global_remove,
  };
  static constexpr zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {
      .toplevel = on_toplevel,
      .finished = on_finished,
  };
  static constexpr zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {
      .title = on_title,
      .app_id = on_app_id,
      .output_enter = on_output,
      .output_leave = on_output,
      .state = on_state,
      .done = on_done,
      .closed = on_closed,
      .parent = on_parent,
  };

  Callback on_change_;
  ToplevelFocus focus_;
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
  uint32_t manager_name_ = 0;
  std::set<zwlr_foreign_toplevel_handle_v1*> handles_;
  GSource* source_ = nullptr;
  bool first_ = true;
  bool waiting_to_write_ = false;
  bool broken_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<FocusSource> make_wlroots_focus_source(FocusSource::Callback on_change) {
  auto source = std::make_unique<WlrootsFocusSource>(std::move(on_change));
  if (!source->start()) return nullptr;
  return source;
}

}  // namespace tavrik::desktop

#else  // built without libwayland-client

namespace tavrik::desktop {

std::unique_ptr<FocusSource> make_wlroots_focus_source(FocusSource::Callback) { return nullptr; }

}  // namespace tavrik::desktop

#endif
