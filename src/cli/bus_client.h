// SPDX-License-Identifier: GPL-3.0-or-later
// tavrikctl as a client of the running app over the session bus: the app's interface
// (io.github.tavrik.Tavrik1 under the application's name) runs a command of the command
// table on the app's worker, in order with the page's, so that tavrikctl need not open the
// mouse the app holds. No bus, or no app on it, is no error: the caller then talks to the
// mouse itself.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app_status.h"
#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik::cli {

class BusClient {
 public:
  // The session bus of this user, when there is one to reach without starting one (no
  // autolaunch), and the app's name has an owner on it; nothing otherwise, quietly.
  static std::unique_ptr<BusClient> connect();
  ~BusClient();
  BusClient(const BusClient&) = delete;
  BusClient& operator=(const BusClient&) = delete;

  // The app's properties now (one call, no exchange with the mouse); nothing when the app
  // is gone or answers in a form it should not.
  std::optional<MouseStatus> mouse();

  // Runs one command through the app: its result, or its error with the text the command
  // gave. Nothing when nothing ran because the app is no longer on the bus (or the
  // arguments cannot travel as text), so that the caller can run it itself.
  std::optional<Result<Json>> call(std::string_view command, const Json& args);

  // Calls `changed` on the thread-default main context whenever the app signals that a
  // property changed, and `owner` when the app's name gains or loses its owner; until the
  // client is destroyed.
  void watch(std::function<void()> changed, std::function<void(bool owned)> owner);

 private:
  explicit BusClient(GDBusConnection* connection) : connection_(connection) {}
  GDBusConnection* connection_;
  guint signal_ = 0;
  guint name_watch_ = 0;
  std::function<void()> changed_;
  std::function<void(bool)> owner_;
};

}  // namespace tavrik::cli
