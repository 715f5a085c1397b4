// SPDX-License-Identifier: GPL-3.0-or-later
// The page-side start-up milestones (TAVRIK_TRACE_STARTUP=1 only), shared by the app and
// bench/'s reference window so that both are measured the same way.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdio>

#include "app/startup_trace.h"

namespace tavrik::app {

// Runs the body of an async script function, `script`, in the page and prints `milestone`
// (when tracing) once its promise is kept; an error is printed whether tracing or not.
inline void run_then_trace(WebKitWebView* view, const char* script, const char* milestone) {
  webkit_web_view_call_async_javascript_function(
      view, script, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        if (error) {
          std::fprintf(stderr, "startup: %s not seen: %s\n", static_cast<const char*>(data),
                       error->message);
          g_error_free(error);
          return;
        }
        trace_startup(static_cast<const char*>(data));
      },
      const_cast<char*>(milestone));
}

// Prints `milestone` once the page has painted what it shows now.
inline void trace_after_paint(WebKitWebView* view, const char* milestone) {
  if (startup_trace_enabled()) run_then_trace(view, kAfterNextPaintScript, milestone);
}

// A "load-changed" handler: the page's load milestones and its first paint, once.
inline void trace_load_milestones(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) trace_startup("load-committed");
  if (event != WEBKIT_LOAD_FINISHED) return;
  static bool painted = false;
  if (painted) return;
  painted = true;
  trace_startup("load-finished");
  trace_after_paint(view, "first-paint");
}

}  // namespace tavrik::app
