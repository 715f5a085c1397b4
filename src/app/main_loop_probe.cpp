// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_loop_probe.h"

#include <glib.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace tavrik::app::probe {

namespace {

constexpr gint64 kWindowUs = 100'000;

GPollFunc g_original_poll = nullptr;
gint64 g_left_poll_at = 0;   // monotonic µs when the last poll returned; 0 before the first
gint64 g_left_poll_cpu = 0;  // the main thread's CPU time then
gint64 g_window_start = 0;
gint64 g_window_longest = 0;
gint64 g_window_longest_cpu = 0;
long g_left_poll_waits = 0;       // the main thread's voluntary context switches then
long g_window_longest_waits = 0;  // those made during the window's longest stretch

// Times the calling thread has given up the processor to wait (a lock, a pipe, a sleep):
// nonzero during a stretch means it blocked rather than being preempted.
long thread_waits() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// CPU time the calling thread has run, in µs: tells a dispatch that worked long from one
// that was only kept off the processor by other programs.
gint64 thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<gint64>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

double epoch_ms() { return static_cast<double>(g_get_real_time()) / 1000.0; }

// Wraps the context's poll: the time between one poll's return and the next poll's call is
// what the loop spent dispatching, during which the window could not react.
gint probing_poll(GPollFD* fds, guint count, gint timeout) {
  const gint64 entered = g_get_monotonic_time();
  if (g_left_poll_at != 0) {
    if (entered - g_left_poll_at > g_window_longest) {
      g_window_longest = entered - g_left_poll_at;
      g_window_longest_waits = thread_waits() - g_left_poll_waits;
    }
    g_window_longest_cpu = std::max(g_window_longest_cpu, thread_cpu_us() - g_left_poll_cpu);
  }
  if (g_window_start == 0) g_window_start = entered;
  if (entered - g_window_start >= kWindowUs) {
    std::fprintf(stderr, "tavrik-probe: main-loop at=%.1f longest=%.3f cpu=%.3f waits=%ld\n",
                 epoch_ms(), static_cast<double>(g_window_longest) / 1000.0,
                 static_cast<double>(g_window_longest_cpu) / 1000.0, g_window_longest_waits);
    g_window_start = entered;
    g_window_longest = 0;
    g_window_longest_cpu = 0;
    g_window_longest_waits = 0;
  }
  // Never sleep past the end of the window, so an idle loop still reports.
  const gint64 left_us = kWindowUs - (entered - g_window_start);
  const gint left_ms = static_cast<gint>((left_us + 999) / 1000);
  const gint result =
      g_original_poll(fds, count, timeout < 0 ? left_ms : std::min(timeout, left_ms));
  g_left_poll_at = g_get_monotonic_time();
  g_left_poll_cpu = thread_cpu_us();
  g_left_poll_waits = thread_waits();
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
               epoch_ms(), ms);
}

}  // namespace tavrik::app::probe
