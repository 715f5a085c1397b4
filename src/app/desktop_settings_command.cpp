// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/desktop_settings_command.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrik::app {

namespace {

// Extends a command table with one command that reads the desktop settings and one that writes
// them. Both work on a single shared store and shape their answers with the same helper. A set
// checks all its arguments, writes those that were given, loads the settings again and passes them
// to the listener.
Json settings_json(const desktop::DesktopSettings& settings) {
  return Json{{"notifications", settings.notifications},
              {"runInBackground", settings.run_in_background}};
}

}  // namespace

CommandTable with_desktop_settings(const CommandTable& base, desktop::SettingsStore store,
                                   std::function<void(const desktop::DesktopSettings&)> changed) {
  // Both command closures hold this pointer, so the store lives as long as either of them, even
  // after the table is copied.
  auto shared = std::make_shared<const desktop::SettingsStore>(std::move(store));
  // Copied, so base itself stays unchanged.
  std::vector<CommandEntry> entries(base.entries().begin(), base.entries().end());
  entries.push_back(without_device(
      CommandEntry{"get_desktop_settings",
                   {},
                   {},
                   [shared](AppState&, const Json&, std::string_view) -> Result<Json> {
                     const auto loaded = shared->load();
                     Json answer = settings_json(loaded.settings);
                     if (!loaded.problem.empty()) answer["problem"] = loaded.problem;
                     return answer;
                   }}));
  entries.push_back(without_device(
      CommandEntry{"set_desktop_settings",
                   {"notifications", "runInBackground"},
                   {"bool", "bool"},
                   [shared, changed = std::move(changed)](AppState&, const Json& args,
                                                          std::string_view name) -> Result<Json> {
                     static constexpr std::array<std::string_view, 2> kKeys = {"notifications",
                                                                               "runInBackground"};
                     // Three states per key: an empty optional means the argument was absent and
                     // its setting stays untouched, which differs from an explicit false. The
                     // index follows kKeys, so wanted[0] is notifications and wanted[1] is
                     // runInBackground.
                     std::array<std::optional<bool>, 2> wanted;
                     for (size_t i = 0; i < kKeys.size(); ++i) {
                       const auto value = args.find(std::string(kKeys[i]));
                       if (value == args.end()) continue;
                       // Checked for both keys before the first write:
                       // {"notifications":true,"runInBackground":1} fails with nothing written. A
                       // null is refused too.
                       if (!value->is_boolean()) {
                         return fail("Argument '" + std::string(kKeys[i]) + "' for command '" +
                                     std::string(name) + "' must be true or false");
                       }
                       wanted[i] = value->get<bool>();
                     }
                     // Written in this order, and the first failure ends the command: what was
                     // written before it stays, and the answer of a later get says so.
                     if (wanted[0]) {
                       if (auto written = shared->set_notifications(*wanted[0]); !written) {
                         return std::move(written).take_error();
                       }
                     }
                     if (wanted[1]) {
                       if (auto written = shared->set_run_in_background(*wanted[1]); !written) {
                         return std::move(written).take_error();
                       }
                     }
                     // Loaded again so that the answer also covers a setting this call did not
                     // name.
                     const auto now = shared->load().settings;
                     // A set without either key writes nothing, so it answers the current settings
                     // and does not call changed.
                     if ((wanted[0] || wanted[1]) && changed) changed(now);
                     return settings_json(now);
                   }}));
  return CommandTable(std::move(entries));
}

}  // namespace tavrik::app
