// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for tavrik's start-up and memory figures: an empty WebKitGTK window. One
// GTK window of tavrik's size with a web view in WebKitGTK's default settings, showing a
// small static page served from memory under a custom scheme. It reports the same
// start-up milestones as tavrik (TAVRIK_TRACE_STARTUP=1), measured the same way, and ends
// on SIGTERM or SIGINT.
//
// With --floor it is the WebGL floor of the 3D view's memory figures instead: the engine
// set up as tavrik sets it up (an ephemeral context, no hardware acceleration), and a
// WebGL2 canvas of the 3D view's size and context attributes that draws one triangle a
// frame. SIGUSR1 shows the canvas ("startup: floor-shown" once it has drawn), SIGUSR2
// takes it out of the page and, as the view does, lets its context go 15 s later (or
// RELEASE_MS, after --floor) ("startup: floor-released"); SIGUSR1 shows it again, the same
// canvas before it was let go and a new one after. SIGHUP leaves it and lets it go at once.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/startup_paint_trace.h"

namespace {

using tavrik::app::run_then_trace;
using tavrik::app::startup_trace_enabled;
using tavrik::app::trace_load_milestones;
using tavrik::app::trace_startup;

constexpr char kPage[] = R"HTML(<!doctype html>
<html lang="en">
  <head>
    <meta charset="utf-8" />
    <title>Reference</title>
    <style>
      body { font-family: sans-serif; margin: 2rem; }
      h1 { font-size: 1.5rem; }
    </style>
  </head>
  <body>
    <h1>Reference page</h1>
    <p>An empty WebKitGTK window, for comparison.</p>
  </body>
</html>
)HTML";

// The floor's canvas: the 3D view's drawing-buffer size in the app's window at scale 1 and
// its context attributes; released as the view releases its context (drawing buffers cut
// to 1 x 1, the context lost, every reference dropped).
constexpr char kFloorScript[] = R"JS((() => {
  const floor = { canvas: null, gl: null, frame: null, release: null, program: null };
  const VERTEX = `#version 300 es
    const vec2 corner[3] = vec2[3](vec2(-0.6, -0.5), vec2(0.6, -0.5), vec2(0.0, 0.6));
    uniform float uTurn;
    void main() {
      vec2 p = corner[gl_VertexID];
      float c = cos(uTurn), s = sin(uTurn);
      gl_Position = vec4(c * p.x - s * p.y, s * p.x + c * p.y, 0.0, 1.0);
    }`;
  const FRAGMENT = `#version 300 es
    precision mediump float;
    out vec4 colour;
    void main() { colour = vec4(0.38, 0.83, 0.58, 1.0); }`;
  const releaseNow = () => {
    floor.release = null;
    const { canvas, gl } = floor;
    if (!canvas) return;
    canvas.width = 1;
    canvas.height = 1;
    Object.assign(floor, { canvas: null, gl: null, program: null, turn: null, empty: null });
    if (gl && !gl.isContextLost()) gl.getExtension('WEBGL_lose_context')?.loseContext();
  };
  const start = (resolve) => {
    const { canvas, gl, program, turn, empty } = floor;
    let frames = 0;
    const draw = (now) => {
      gl.viewport(0, 0, canvas.width, canvas.height);
      gl.clearColor(0.02, 0.023, 0.026, 1);
      gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
      gl.useProgram(program);
      gl.uniform1f(turn, now / 1000);
      gl.bindVertexArray(empty);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
      if (++frames === 4) resolve(true);
      floor.frame = requestAnimationFrame(draw);
    };
    floor.frame = requestAnimationFrame(draw);
  };
  window.floorShow = () => new Promise((resolve, reject) => {
    // Shown again before it was let go: the same canvas and context, as the view does.
    if (floor.release !== null) clearTimeout(floor.release);
    floor.release = null;
    if (floor.canvas) {
      document.body.appendChild(floor.canvas);
      if (floor.frame === null) start(resolve);
      else resolve(true);
      return;
    }
    const canvas = document.createElement('canvas');
    canvas.style.cssText = 'display: block; width: 420px; height: 298px;';
    canvas.width = 420;
    canvas.height = 298;
    document.body.appendChild(canvas);
    const gl = canvas.getContext('webgl2',
      { antialias: true, alpha: false, depth: true, premultipliedAlpha: true });
    if (!gl) return reject(new Error('no WebGL2 context'));
    const shader = (type, text) => {
      const s = gl.createShader(type);
      gl.shaderSource(s, text);
      gl.compileShader(s);
      return s;
    };
    const program = gl.createProgram();
    gl.attachShader(program, shader(gl.VERTEX_SHADER, VERTEX));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER, FRAGMENT));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return reject(new Error('no program'));
    const turn = gl.getUniformLocation(program, 'uTurn');
    const empty = gl.createVertexArray();
    Object.assign(floor, { canvas, gl, program, turn, empty });
    start(resolve);
  });
  window.floorLeave = (releaseMs = window.floorReleaseMs) => {
    if (floor.frame !== null) cancelAnimationFrame(floor.frame);
    floor.frame = null;
    floor.canvas?.remove();
    return new Promise((resolve) => {
      if (floor.release !== null) clearTimeout(floor.release);
      floor.release = setTimeout(() => {
        releaseNow();
        resolve(true);
      }, releaseMs);
    });
  };
})();
)JS";

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  trace_startup("main");
  gtk_init(&argc, &argv);
  const bool floor = argc > 1 && std::strcmp(argv[1], "--floor") == 0;
  // --floor [RELEASE_MS]: how long after leaving the canvas lets its context go.
  const std::string release_ms = floor && argc > 2 ? argv[2] : "15000";
  WebKitWebContext* context =
      floor ? webkit_web_context_new_ephemeral() : webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "reference", serve, nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), floor ? "floor" : "reference");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  if (floor) {
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    WebKitUserScript* script =
        webkit_user_script_new((std::string("window.floorReleaseMs = Number(") +
                                std::to_string(std::stoul(release_ms)) + ");\n" + kFloorScript)
                                   .c_str(),
                               WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(
        webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view)), script);
    webkit_user_script_unref(script);
    g_unix_signal_add(SIGUSR1, G_SOURCE_FUNC(+[](gpointer data) -> gboolean {
                        run_then_trace(WEBKIT_WEB_VIEW(data), "return floorShow();", "floor-shown");
                        return G_SOURCE_CONTINUE;
                      }),
                      view);
    g_unix_signal_add(SIGUSR2, G_SOURCE_FUNC(+[](gpointer data) -> gboolean {
                        run_then_trace(WEBKIT_WEB_VIEW(data), "return floorLeave();",
                                       "floor-released");
                        return G_SOURCE_CONTINUE;
                      }),
                      view);
    g_unix_signal_add(SIGHUP, G_SOURCE_FUNC(+[](gpointer data) -> gboolean {
                        run_then_trace(WEBKIT_WEB_VIEW(data), "return floorLeave(0);",
                                       "floor-released");
                        return G_SOURCE_CONTINUE;
                      }),
                      view);
  }
  if (startup_trace_enabled())
    g_signal_connect(view, "load-changed", G_CALLBACK(trace_load_milestones), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  for (int signal_number : {SIGTERM, SIGINT}) {
    g_unix_signal_add(signal_number, G_SOURCE_FUNC(+[](gpointer) -> gboolean {
                        gtk_main_quit();
                        return G_SOURCE_REMOVE;
                      }),
                      nullptr);
  }
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "reference://localhost/index.html");
  gtk_widget_show_all(window);
  trace_startup("window");
  gtk_main();
  return 0;
}
