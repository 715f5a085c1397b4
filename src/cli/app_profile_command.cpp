// SPDX-License-Identifier: GPL-3.0-or-later
// tavrikctl app-profile: the rules of profiles that follow the application, which live in
// the running app (it watches the focus and owns the rules file), so this asks it over the
// session bus.
#include <iostream>
#include <string>

#include "bus_client.h"
#include "cli.h"
#include "codecs/json.h"
#include "codecs/utf8.h"

namespace tavrik::cli {

namespace {

constexpr const char* kNotRunning =
    "tavrik is not running: the rules of app-profile live in the app, which follows the "
    "focus; start tavrik (or tavrik --background) first";

// One command through the running app's bus interface: its JSON answer, or its error.
Result<Json> call_app(const std::string& command, const Json& args) {
  const auto client = BusClient::connect();
  if (!client) return fail(kNotRunning);
  auto answer = client->call(command, args);
  if (!answer) return fail(kNotRunning);
  return std::move(*answer);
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
