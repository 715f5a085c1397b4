// SPDX-License-Identifier: GPL-3.0-or-later
// The window and its web view: serves the page files from memory under the app scheme,
// opens the page's channels (page_channel.cpp) for its commands, which go to the host's
// worker, and its file requests, which go to the desktop's dialogs (file_dialogs.cpp), and
// keeps the view on the app's own page, handing other links to the desktop
// (desktop_links.cpp).
#include <gtk/gtk.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <utility>

#include "app/app_window.h"
#include "app/bridge_protocol.h"
#include "app/desktop_links.h"
#include "app/file_dialogs.h"
#include "app/link_policy.h"
#include "app/page_assets.h"
#include "app/page_channel.h"
#include "app/page_recovery.h"
#include "app/startup_paint_trace.h"
#include "app/startup_trace.h"
#include "app/webkit_compat.h"
#include "app/window_hooks.h"

namespace tavrik::app {

namespace {

// The desktop entry's icon is named after the application id.
constexpr const char* kIconName = TAVRIK_APP_ID;
constexpr const char* kWindowTitle = "tavrik";
constexpr const char* kDemoWindowTitle = "tavrik (demo: simulated mouse)";
constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
constexpr const char* kHandlerName = "tavrik";
constexpr const char* kFilesHandlerName = "tavrikFiles";

}  // namespace

class AppWindow {
 public:
  explicit AppWindow(WindowHost host) : host(std::move(host)) {}

  WindowHost host;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // Native messages about the page: a notice above it, or an error in its place.
  GtkWidget* notice = nullptr;
  GtkWidget* error = nullptr;
  PageRecovery recovery;
};

namespace {

// ---- Page files --------------------------------------------------------------------------

void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const EmbeddedAsset* asset = nullptr;
  if (uri && is_app_uri(uri))
    asset = find_asset(page_assets(), webkit_uri_scheme_request_get_path(request));
  if (!asset) {
    g_autoptr(GError) error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No page file at %s", uri);
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  auto bytes = decompress_asset(*asset);
  if (!bytes) {
    g_autoptr(GError) error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, bytes.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  auto* owned = new std::string(std::move(*bytes));
  g_autoptr(GBytes) data = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(data);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
  std::string mime(asset->mime);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // The policy travels as a header too, where it also binds what a meta tag cannot, and
  // holds for every file, not only the document.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string policy(page_content_security_policy());
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// ---- Commands ----------------------------------------------------------------------------

// The page's commands go to the host's worker, one at a time; the answers come back on the
// main loop.
void open_command_channel(AppWindow* shell) {
  add_page_channel<CommandCall>(
      shell->view,
      {kHandlerName, bridge_script(kHandlerName),
       "Commands are accepted from the app's own page only", "Malformed command message"},
      parse_call, [shell](CommandCall call, PageReply reply) {
        const bool connecting = startup_trace_enabled() && call.command == "connect_device";
        shell->host.submit(
            std::move(call.command), std::move(call.args),
            [shell, reply = std::move(reply), connecting](const Result<Json>& result) {
              reply(result);
              if (connecting && result) {
                static bool traced = false;
                if (!traced) {
                  traced = true;
                  trace_startup("connected");
                  trace_after_paint(shell->view, "connected-paint");
                }
              }
            });
      });
}

// The page's save and open requests: the desktop's dialog picks the file, GIO reads or
// writes it off the main loop, and the answer goes out when that is done. No command runs;
// the device is not involved.
void open_files_channel(AppWindow* shell) {
  constexpr std::string_view kRefusal = "Files are offered to the app's own page only";
  add_page_channel<FileRequest>(
      shell->view,
      {kFilesHandlerName, files_bridge_script(kFilesHandlerName), kRefusal,
       "Malformed file request"},
      parse_file_request, [shell, kRefusal](FileRequest request, PageReply reply) {
        if (!shell->window) {
          reply(fail(std::string(kRefusal)));
          return;
        }
        run_file_request(GTK_WINDOW(shell->window), std::move(request),
                         [reply = std::move(reply)](const Result<Json>& result) { reply(result); });
      });
}

// ---- Navigation ----------------------------------------------------------------------------

// The view shows the app's page files and nothing else; links elsewhere go to the
// desktop's default application when the link opener allows them, or nowhere.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri) uri = "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_uri(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (auto link =
          external_link(uri, webkit_navigation_action_is_user_gesture(action), probe_file)) {
    follow_link(*link);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The page is replaced by a plain native message; WebKit's own error page never shows.
void show_page_error(AppWindow* shell, std::string_view text) {
  gtk_label_set_text(GTK_LABEL(shell->error), std::string(text).c_str());
  gtk_widget_hide(shell->notice);
  gtk_widget_hide(GTK_WIDGET(shell->view));
  gtk_widget_show(shell->error);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  // Navigations the link policy refused end here as cancelled or policy errors; they are
  // not failures of the page.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      (error && error->domain == WEBKIT_POLICY_ERROR)) {
    return TRUE;
  }
  show_page_error(static_cast<AppWindow*>(data),
                  page_load_failed_error(uri ? uri : "", error ? error->message : "unknown error"));
  return TRUE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* shell = static_cast<AppWindow*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // the app ended it itself
  if (shell->recovery.web_process_ended() == PageRecovery::Action::kReload) {
    gtk_label_set_text(GTK_LABEL(shell->notice), std::string(kPageReloadedNotice).c_str());
    gtk_widget_show(shell->notice);
    webkit_web_view_reload(view);
  } else {
    show_page_error(shell, kPageCrashedAgainError);
  }
}

void on_view_close(WebKitWebView*, gpointer data) {
  auto* shell = static_cast<AppWindow*>(data);
  if (shell->window) gtk_widget_destroy(shell->window);
}

// ---- Engine ------------------------------------------------------------------------------

WebKitWebContext* new_context(const hooks::EngineTuning& tuning) {
  if (tuning.memory_limit_mb == 0) return compat::new_memory_only_context();
  // Under this limit the web process frees what it can (caches, JIT code, unused heap)
  // early instead of growing first.
  g_autoptr(WebKitMemoryPressureSettings) pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, tuning.memory_limit_mb);
  if (tuning.pressure_poll_s > 0) {
    webkit_memory_pressure_settings_set_poll_interval(pressure, tuning.pressure_poll_s);
  }
  g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new_ephemeral();
  return WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                         "memory-pressure-settings", pressure, nullptr));
}

void on_load_changed_trim(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) malloc_trim(0);
}

// ---- Window ------------------------------------------------------------------------------

WebKitWebView* create_view(AppWindow* shell) {
  const hooks::EngineTuning tuning = hooks::engine_tuning();
  // The view keeps its context, content manager and settings alive.
  g_autoptr(WebKitWebContext) context = new_context(tuning);
  if (tuning.cache_model) webkit_web_context_set_cache_model(context, *tuning.cache_model);
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), serve_page_file,
                                         nullptr, nullptr);
  // Secure: the page gets a secure context. CORS-enabled: module scripts and integrity
  // checks need CORS fetches. Not "local", which would make module loads opaque.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              std::string(kAppScheme).c_str());

  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (tuning.acceleration) {
    webkit_settings_set_hardware_acceleration_policy(settings, *tuning.acceleration);
  }
  hooks::prepare_engine(context, content, settings, [shell] { return shell->view; });

  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                   "settings", settings, "is-controlled-by-automation",
                   hooks::view_controlled_by_automation() ? TRUE : FALSE, nullptr));

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), shell);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), shell);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), shell);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), shell);
  if (startup_trace_enabled())
    g_signal_connect(view, "load-changed", G_CALLBACK(trace_load_milestones), nullptr);
  if (tuning.trim_after_load)
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed_trim), nullptr);
  return view;
}

// The view, with the page's channels: commands, files, and the events pushed to it.
void create_page_view(AppWindow* shell) {
  shell->view = create_view(shell);
  open_command_channel(shell);
  open_files_channel(shell);
  add_page_script(shell->view, events_bridge_script());
  add_page_script(shell->view, installed_fonts_script(shell->host.font_families()));
}

}  // namespace

void follow_demo(AppWindow* shell) {
  gtk_window_set_title(GTK_WINDOW(shell->window),
                       shell->host.demo() ? kDemoWindowTitle : kWindowTitle);
}

void present_window(AppWindow* shell) { gtk_window_present(GTK_WINDOW(shell->window)); }

void deliver_page_event(AppWindow* shell, const Json& event) {
  if (!shell->view) return;
  const char* page_uri = webkit_web_view_get_uri(shell->view);
  if (!page_uri || !is_app_uri(page_uri)) return;
  const std::string script = event_delivery_script(event);
  webkit_web_view_evaluate_javascript(shell->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

AppWindow* open_window(GtkApplication* application, WindowHost host) {
  auto* shell = new AppWindow(std::move(host));
  gtk_window_set_default_icon_name(kIconName);
  shell->window = gtk_application_window_new(application);
  follow_demo(shell);
  gtk_window_set_default_size(GTK_WINDOW(shell->window), kWindowWidth, kWindowHeight);
  // The window's widgets, the view among them, go with it; the view takes its web context
  // and so its web processes along.
  g_signal_connect(shell->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                     auto* closing = static_cast<AppWindow*>(d);
                     closing->view = nullptr;
                     closing->window = nullptr;
                     auto closed = std::move(closing->host.closed);
                     delete closing;
                     if (closed) closed();
                   }),
                   shell);

  // A notice line above the page, the page, and the error shown in its place.
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  shell->notice = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(shell->notice), TRUE);
  gtk_widget_set_margin_top(shell->notice, 6);
  gtk_widget_set_margin_bottom(shell->notice, 6);
  shell->error = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(shell->error), TRUE);
  gtk_label_set_selectable(GTK_LABEL(shell->error), TRUE);
  gtk_widget_set_margin_start(shell->error, 24);
  gtk_widget_set_margin_end(shell->error, 24);
  create_page_view(shell);
  gtk_box_pack_start(GTK_BOX(column), shell->notice, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(shell->view), TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(column), shell->error, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(shell->window), column);
  webkit_web_view_load_uri(shell->view, std::string(kStartPage).c_str());
  gtk_widget_show_all(shell->window);
  gtk_widget_hide(shell->notice);
  gtk_widget_hide(shell->error);
  trace_startup("window");
  return shell;
}

}  // namespace tavrik::app
