// SPDX-License-Identifier: GPL-3.0-or-later
#include "hotplug/hotplug_monitor.h"

#include <fcntl.h>
#include <gio/gio.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "backend/posix_file.h"

namespace tavrik {

namespace {

// Turns file-monitor signals for a device directory into calls on the tracker, and passes the
// events the tracker returns to the listener. Deliveries from a signal and from the timer both end
// in schedule(), which replaces the timer with one for the tracker's next look. Both paths take
// their time from the same monotonic clock, in milliseconds. start() starts the tracker before it
// connects the signal.
uint64_t monotonic_ms() { return static_cast<uint64_t>(g_get_monotonic_time() / 1000); }

}  // namespace

struct HotplugMonitor::Impl {
  HotplugTracker tracker;
  Listener listener;
  GFileMonitor* monitor = nullptr;
  guint timer = 0;

  Impl(HotplugTracker::Seams seams, Listener on_event)
      : tracker(std::move(seams)), listener(std::move(on_event)) {}

  ~Impl() {
    // The timer and the signal handler both hold a plain pointer to this object, so both must go
    // before the members do.
    if (timer != 0) g_source_remove(timer);
    if (monitor) {
      g_signal_handlers_disconnect_by_data(monitor, this);
      g_file_monitor_cancel(monitor);
      g_object_unref(monitor);
    }
  }

  void deliver(const std::vector<HotplugEvent>& events) {
    // schedule() uses this object after the listener returns, so a listener must not destroy the
    // monitor.
    for (const auto& event : events) listener(event);
    schedule();
  }

  // One timer, set for the tracker's next look.
  void schedule() {
    if (timer != 0) {
      g_source_remove(timer);
      timer = 0;
    }
    const auto next = tracker.next_tick_ms();
    if (!next) return;
    const uint64_t now = monotonic_ms();
    // The comparison keeps the unsigned subtraction from wrapping. A look due at 800 waits 280 ms
    // when it is 520 now, and one due at 500 gets a delay of 0.
    const auto delay = static_cast<guint>(*next > now ? *next - now : 0);
    timer = g_timeout_add(
        delay,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Impl*>(data);
          // The id is cleared first because deliver() reaches schedule(), which would otherwise
          // remove the very timer that is firing.
          self->timer = 0;
          self->deliver(self->tracker.tick(monotonic_ms()));
          return G_SOURCE_REMOVE;
        },
        this);
  }

  static std::string name_of(GFile* file) {
    if (!file) return {};
    char* name = g_file_get_basename(file);
    std::string out = name ? name : "";
    g_free(name);
    return out;
  }

  static void on_changed(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent type,
                         gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const uint64_t now = monotonic_ms();
    std::vector<HotplugEvent> events;
    auto append = [&events](std::vector<HotplugEvent> more) {
      std::ranges::move(more, std::back_inserter(events));
    };
    switch (type) {
      case G_FILE_MONITOR_EVENT_CREATED:
      case G_FILE_MONITOR_EVENT_MOVED_IN:
        append(self->tracker.node_appeared(name_of(file), now));
        break;
      case G_FILE_MONITOR_EVENT_DELETED:
      case G_FILE_MONITOR_EVENT_MOVED_OUT:
        append(self->tracker.node_vanished(name_of(file), now));
        break;
      case G_FILE_MONITOR_EVENT_RENAMED:
        // A rename carries the old name in `file` and the new one in `other`, and is told as the
        // old node going and then the new one coming.
        append(self->tracker.node_vanished(name_of(file), now));
        append(self->tracker.node_appeared(name_of(other), now));
        break;
      default:
        // Other changes return here and leave the pending timer as it is.
        return;
    }
    self->deliver(events);
  }
};

HotplugMonitor::HotplugMonitor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HotplugMonitor::~HotplugMonitor() = default;

Result<std::unique_ptr<HotplugMonitor>> HotplugMonitor::start(Listener listener,
                                                              const std::string& dev_dir) {
  // A node is tried by opening it and closing it at once: no report is exchanged.
  const auto try_open_node = [](const std::string& path) {
    return trial_open(path, O_RDWR | O_NONBLOCK | O_NOCTTY);
  };
  auto impl = std::make_unique<Impl>(
      HotplugTracker::Seams{[] { return discover_devices(); }, try_open_node}, std::move(listener));
  GFile* dir = g_file_new_for_path(dev_dir.c_str());
  GError* error = nullptr;
  impl->monitor = g_file_monitor_directory(dir, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
  g_object_unref(dir);
  if (!impl->monitor) {
    std::string message = "Could not watch " + dev_dir + ": " +
                          (error ? error->message : std::string("unknown error"));
    g_clear_error(&error);
    return fail(std::move(message));
  }
  // Known before the first event can arrive, so a mouse plugged meanwhile is not missed.
  impl->tracker.start();
  g_signal_connect(impl->monitor, "changed", G_CALLBACK(Impl::on_changed), impl.get());
  return std::unique_ptr<HotplugMonitor>(new HotplugMonitor(std::move(impl)));
}

}  // namespace tavrik
