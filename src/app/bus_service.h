// SPDX-License-Identifier: GPL-3.0-or-later
// The app's interface on the session bus: a method that runs one command of the command
// table, and the properties of the connected mouse (device_properties.h). Exported beside
// GApplication's own interfaces at the application's object path.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/device_properties.h"
#include "codecs/json.h"
#include "codecs/result.h"
#include "commands/arg_decoding.h"

namespace tavrik::app {

inline constexpr const char* kBusInterface = "io.github.tavrik.Tavrik1";
inline constexpr const char* kBusObjectPath = "/io/github/tavrik/Tavrik";
inline constexpr const char* kBusFailedError = "io.github.tavrik.Tavrik1.Error.Failed";

class BusService {
 public:
  // Runs a checked call and answers through `reply`, once, on the main loop.
  using Submit = std::function<void(std::string command, Json args,
                                    std::function<void(const Result<Json>&)> reply)>;

  // Exports the interface on `connection`; `submit` runs the calls that pass the checks.
  static Result<std::unique_ptr<BusService>> export_on(GDBusConnection* connection, Submit submit);
  ~BusService();
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;

  // Takes what the app now knows of the mouse and signals the properties that changed.
  void update(const DeviceProperties& properties);
  const DeviceProperties& properties() const { return properties_; }

  // Commands of the app's own, beside the command line's table, that Call reaches too.
  void add_commands(std::vector<CommandEntry> entries);
  // Hears ActivateApplication(id, name), on the main loop.
  using Activated = std::function<void(const std::string& id, const std::string& name)>;
  void on_application_activated(Activated activated) { activated_ = std::move(activated); }

  struct Access;

 private:
  BusService(GDBusConnection* connection, Submit submit);
  GDBusConnection* connection_;
  Submit submit_;
  guint registration_ = 0;
  DeviceProperties properties_;
  std::vector<CommandEntry> app_commands_;
  Activated activated_;
};

}  // namespace tavrik::app
