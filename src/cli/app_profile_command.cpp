// SPDX-License-Identifier: GPL-3.0-or-later
// tavrikctl app-profile: the rules of profiles that follow the application, which live in
// the running app (it watches the focus and owns the rules file), so this asks it over the
// session bus.
#include <gio/gio.h>

#include <iostream>
#include <string>

#include "cli.h"
#include "codecs/json.h"
#include "codecs/utf8.h"

namespace tavrik::cli {

namespace {

constexpr const char* kObjectPath = "/io/github/tavrik/Tavrik";
constexpr const char* kInterface = "io.github.tavrik.Tavrik1";
constexpr const char* kDefaultBusName = "io.github.tavrik.Tavrik";
constexpr const char* kNotRunning =
    "tavrik is not running: the rules of app-profile live in the app, which follows the "
    "focus; start tavrik (or tavrik --background) first";

// One Call of the running app's bus interface: the command's JSON answer, or its error.
Result<Json> call_app(const std::string& command, const Json& args) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return fail(std::string(kNotRunning) + " (no session bus: " + error->message + ")");
  // The name a test's app owns on its own bus (the app reads the same variable).
  const char* name = g_getenv("TAVRIK_BUS_NAME");
  if (!name || !g_dbus_is_name(name) || g_dbus_is_unique_name(name)) name = kDefaultBusName;
  const std::string text = args.dump();
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, name, kObjectPath, kInterface, "Call",
      g_variant_new("(ss)", command.c_str(), text.c_str()), G_VARIANT_TYPE("(s)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 30000, nullptr, &error);
  if (!reply) {
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
      return fail(kNotRunning);
    }
    if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
    return fail(error->message);
  }
  const gchar* answer = nullptr;
  g_variant_get(reply, "(&s)", &answer);
  Json json = Json::parse(answer, nullptr, false);
  if (json.is_discarded()) return fail("the app answered something that is not JSON");
  return json;
}

void print_rules(const Json& state) {
  for (const auto& rule : state.value("rules", Json::array())) {
    std::cout << escape_for_terminal(rule.value("app", "")) << '\t'
              << escape_for_terminal(rule.value("profile", ""));
    const std::string name = rule.value("name", "");
    if (!name.empty()) std::cout << '\t' << escape_for_terminal(name);
    std::cout << '\n';
  }
  if (state.value("paused", false)) std::cout << "(all rules are paused)\n";
  const std::string status = state.value("status", "");
  if (!status.empty()) std::cout << escape_for_terminal(status) << '\n';
}

}  // namespace

int run_app_profile(Session& session, const Words& words) {
  if (words.empty()) return wrong_arguments("app-profile");
  const std::string& verb = words[0];
  Result<Json> answer = fail("");
  if (verb == "list" && words.size() == 1) {
    answer = call_app("get_app_profiles", Json::object());
  } else if (verb == "set" && words.size() == 3) {
    answer = call_app("set_app_profile", Json{{"app", words[1]}, {"profile", words[2]}});
  } else if (verb == "remove" && words.size() == 2) {
    answer = call_app("remove_app_profile", Json{{"app", words[1]}});
  } else {
    return wrong_arguments("app-profile");
  }
  if (!answer) return failure(answer.error());
  if (session.options().json) {
    std::cout << answer->dump() << '\n';
  } else if (verb == "list") {
    print_rules(*answer);
  }
  if (answer->contains("problem")) {
    return failure("the rules file is refused, so the rules are off: " +
                   escape_for_terminal(answer->value("problem", "")));
  }
  return kExitOk;
}

}  // namespace tavrik::cli
