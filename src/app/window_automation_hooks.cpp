// SPDX-License-Identifier: GPL-3.0-or-later
// The window of the test build driven by WebKitWebDriver: automation allowed, a report of
// the page's loads, file dialogs answered from a file, and the TAVRIK_TEST_* settings of the
// web engine that the end-to-end tests and the benchmarks use. In the automation build's
// window module only.
#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "app/window_hooks.h"

namespace tavrik::app::hooks {

namespace {

// Records what the page's policy refused and which page files failed to load (an integrity
// mismatch shows up as a failed load), for the end-to-end tests to read.
constexpr const char* kLoadReportScript = R"JS((() => {
  const report = { violations: [], failedLoads: [] };
  Object.defineProperty(window, "__TAVRIK_LOAD_REPORT__", { value: report });
  document.addEventListener("securitypolicyviolation", (event) => {
    report.violations.push(`${event.violatedDirective} ${event.blockedURI}`);
  }, true);
  window.addEventListener("error", (event) => {
    const target = event.target;
    if (target && target !== window && (target.src || target.href)) {
      report.failedLoads.push(`${target.tagName} ${target.src || target.href}`);
    }
  }, true);
})();
)JS";

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return (*static_cast<std::function<WebKitWebView*()>*>(data))();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
  webkit_application_info_set_name(info, "tavrik");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

}  // namespace

// When TAVRIK_TEST_FILE_DIALOG names a file, no dialog is shown. Its first line is the path
// the "user" picks (empty: cancel); what was asked goes to the same name with ".asked"
// appended ("save NAME" or "open").
std::optional<std::optional<std::string>> file_dialog_answer(const FileRequest& request) {
  const char* control = g_getenv("TAVRIK_TEST_FILE_DIALOG");
  if (!control || !*control) return std::nullopt;
  std::ofstream(std::string(control) + ".asked", std::ios::trunc)
      << (request.kind == FileRequest::Kind::kSave ? "save " + request.suggested_name : "open")
      << "\n";
  std::ifstream in(control);
  std::string line;
  std::getline(in, line);
  if (line.empty()) return std::optional<std::string>();
  return std::optional<std::string>(line);
}

bool view_controlled_by_automation() { return true; }

EngineTuning engine_tuning() {
  EngineTuning tuning;
  const char* text = g_getenv("TAVRIK_TEST_ENGINE");
  std::istringstream items(text ? text : "");
  for (std::string item; std::getline(items, item, ',');) {
    const auto equals = item.find('=');
    const std::string key = item.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    if (key == "accel") {
      if (value == "never") tuning.acceleration = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
      if (value == "always") tuning.acceleration = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
      if (value == "on-demand") {
        tuning.acceleration = WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
      }
      if (value == "default") tuning.acceleration.reset();
    } else if (key == "cache") {
      if (value == "viewer") tuning.cache_model = WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER;
      if (value == "document") tuning.cache_model = WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER;
      if (value == "browser") tuning.cache_model = WEBKIT_CACHE_MODEL_WEB_BROWSER;
      if (value == "default") tuning.cache_model.reset();
    } else if (key == "pressure") {
      tuning.memory_limit_mb = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (key == "poll") {
      tuning.pressure_poll_s = std::strtod(value.c_str(), nullptr);
    } else if (key == "malloc") {
      // Read by the process at its start (automation_hooks.cpp).
    } else if (key == "trim") {
      tuning.trim_after_load = true;
    } else if (!key.empty()) {
      g_printerr("tavrik: TAVRIK_TEST_ENGINE: unknown setting %s\n", item.c_str());
    }
  }
  return tuning;
}

void prepare_engine(WebKitWebContext* context, WebKitUserContentManager* content,
                    WebKitSettings* settings, const std::function<WebKitWebView*()>& view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect_data(
      context, "automation-started", G_CALLBACK(on_automation_started),
      new std::function<WebKitWebView*()>(view),
      [](gpointer data, GClosure*) { delete static_cast<std::function<WebKitWebView*()>*>(data); },
      GConnectFlags{});
  g_autoptr(WebKitUserScript) recorder =
      webkit_user_script_new(kLoadReportScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, recorder);
  // Lets the end-to-end tests see the page without WebGL.
  if (g_getenv("TAVRIK_TEST_DISABLE_WEBGL")) webkit_settings_set_enable_webgl(settings, FALSE);
}

}  // namespace tavrik::app::hooks
