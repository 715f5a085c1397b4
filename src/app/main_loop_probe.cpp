#include "app/main_loop_probe.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace tavrik::app::probe {

namespace {

constexpr gint64 kWindowUs = 100'000;

GPollFunc g_original_poll = nullptr;
gint64 g_left_poll_at = 0;  // monotonic µs when the last poll returned; 0 before the first
gint64 g_window_start = 0;
gint64 g_window_longest = 0;

double epoch_ms() { return static_cast<double>(g_get_real_time()) / 1000.0; }

// Wraps the context's poll: the time between one poll's return and the next poll's call is
// what the loop spent dispatching, during which the window could not react.
gint probing_poll(GPollFD* fds, guint count, gint timeout) {
  const gint64 entered = g_get_monotonic_time();
  if (g_left_poll_at != 0) g_window_longest = std::max(g_window_longest, entered - g_left_poll_at);
  if (g_window_start == 0) g_window_start = entered;
  if (entered - g_window_start >= kWindowUs) {
    std::fprintf(stderr, "tavrik-probe: main-loop at=%.1f longest=%.3f\n", epoch_ms(),
                 static_cast<double>(g_window_longest) / 1000.0);
    g_window_start = entered;
    g_window_longest = 0;
  }
  // Never sleep past the end of the window, so an idle loop still reports.
  const gint64 left_us = kWindowUs - (entered - g_window_start);
  const gint left_ms = static_cast<gint>((left_us + 999) / 1000);
  const gint result =
      g_original_poll(fds, count, timeout < 0 ? left_ms : std::min(timeout, left_ms));
  g_left_poll_at = g_get_monotonic_time();
  return result;
}

}  // namespace

void start_main_loop_probe() {
  if (!g_getenv("TAVRIK_TEST_MAIN_LOOP_PROBE") || g_original_poll) return;
  GMainContext* context = g_main_context_default();
  g_original_poll = g_main_context_get_poll_func(context);
  g_main_context_set_poll_func(context, probing_poll);
}

bool command_times_wanted() { return g_getenv("TAVRIK_TEST_COMMAND_TIMES") != nullptr; }

void report_command(std::string_view name, std::chrono::steady_clock::duration took) {
  const double ms = std::chrono::duration<double, std::milli>(took).count();
  const std::string text(name);
  std::fprintf(stderr, "tavrik-probe: command name=%s at=%.3f took=%.3f\n", text.c_str(),
               static_cast<double>(g_get_real_time()) / 1000.0, ms);
}

}  // namespace tavrik::app::probe
