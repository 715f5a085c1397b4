// SPDX-License-Identifier: GPL-3.0-or-later
// The application apart from its window: the GtkApplication life cycle and its actions, the
// command worker and the state it runs the commands on, the hotplug watcher, the interface
// on the session bus (bus_service.h) and, in the background mode, the connection kept
// without a window. The window and its view are a module of their own (window_module.h),
// loaded the first time a window is asked for.
#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/app_profiles_service.h"
#include "app/application.h"
#include "app/automation_hooks.h"
#include "app/bus_service.h"
#include "app/command_worker.h"
#include "app/desktop_settings_command.h"
#include "app/desktop_style.h"
#include "app/device_properties.h"
#include "app/diagnostics_command.h"
#include "app/font_families.h"
#include "app/startup_trace.h"
#include "app/toolkit_versions.h"
#include "app/window_loader.h"
#include "app/window_module.h"
#include "backend/app_state.h"
#include "backend/device_parts/discovery.h"
#include "backend/device_parts/sensor.h"
#include "backend/trace/trace.h"
#include "commands/command_table.h"
#include "commands/diagnostics.h"
#include "demo/demo.h"
#include "desktop/battery_alerts.h"
#include "desktop/notifications.h"
#include "desktop/settings_store.h"
#include "desktop/status_item.h"
#include "hotplug/hotplug_monitor.h"

namespace tavrik::app {

namespace {

constexpr const char* kApplicationId = TAVRIK_APP_ID;
// The test seam of the processes that run beside the installed app (the demo, the
// automation build): the bus name to own, on a session bus of their own, for the interface.
constexpr const char* kBusNameVariable = "TAVRIK_BUS_NAME";

struct App {
  explicit App(Platform platform) : state(std::move(platform)) {}

  AppState state;
  // Whether the state talks to the demo's simulated mouse; the worker sets it, the window
  // title follows it.
  std::atomic<bool> demo{false};
  std::unique_ptr<CommandWorker> worker;
  GtkApplication* application = nullptr;
  // The window module's table once a window was asked for, and the open window.
  const WindowModule* windows = nullptr;
  AppWindow* window = nullptr;
  // The window module could not be loaded for a start that only opens a window.
  bool window_failed = false;
  std::unique_ptr<HotplugMonitor> hotplug;
  // Kept alive without a window; closing the window leaves the process running.
  bool background = false;
  // The first activation of a background start opens no window.
  bool skip_activation = false;
  // The app's own scan and connection, without a window, is under way.
  bool following = false;
  std::unique_ptr<BusService> bus;
  // Profiles that follow the application (app_profiles_service.h).
  std::unique_ptr<AppProfiles> profiles;
  // The panel's commands, which the bus's Call reaches too.
  std::vector<CommandEntry> app_profile_commands;
  // The connection of a process that owns its bus name itself (kBusNameVariable).
  GDBusConnection* own_bus = nullptr;
  guint own_name = 0;
  // The app's own reads of a wireless mouse's battery, paced by the notification rules
  // (desktop/battery_alerts.h), which every reading of the battery feeds.
  guint battery_timer = 0;
  desktop::BatteryAlerts battery;
  // The status item in the panel (desktop/status_item.h), on the bus the interface is on, and
  // a line of another part of the app that it shows beside the battery when not empty.
  std::unique_ptr<desktop::StatusItem> status_item;
  std::string status_text;
  // The worker thread's view of the mouse, folded from each answer and posted to the main
  // loop, where `known` is the copy the bus, the battery's timer and the following read.
  DeviceProperties worker_properties;
  DeviceProperties known;
  // The installed font families, listed beside the toolkit's start-up for the page's first
  // layout (font_families.h).
  std::future<std::vector<std::string>> font_families;
};

// Runs `task` on the main loop (called from the worker thread).
void post_to_main_loop(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The mouse in the device slot, while its node is still there (an unplugged mouse stays in
// the slot until the next connection). Called on the worker thread, between commands.
std::optional<DeviceSummary> connected_mouse(AppState& state) {
  auto guard = state.device_mutex().lock();
  if (!guard || !state.device_slot()) return std::nullopt;
  DeviceSummary summary = state.device_slot()->summary();
  if (!state.platform().simulated && ::access(summary.path.c_str(), F_OK) != 0) return std::nullopt;
  return summary;
}

// ---- Commands ----------------------------------------------------------------------------

// In the demo, which reads nothing under /sys and opens nothing under /dev, the /dev
// watcher stops; the window's title says it shows the demo.
void follow_platform(App* shell) {
  if (shell->demo.load()) shell->hotplug.reset();
  if (shell->window) shell->windows->follow_demo(shell->window);
}

void update_battery_timer(App* shell, bool reading_arrived);

// The status item shows the mouse the app knows and what the battery's rules believe of it;
// never the demo's mouse.
void update_status_item(App* shell) {
  if (!shell->status_item) return;
  desktop::StatusItemInput input;
  input.connected = shell->known.connected && !shell->demo.load();
  input.model = short_model_name(shell->known.model);
  input.has_battery = model_has_battery(shell->known.product_id);
  input.battery = shell->battery.view();
  input.status_text = shell->status_text;
  shell->status_item->show(desktop::status_item_view(input));
}

// What the worker learnt of the mouse, on the main loop: the bus's properties, the battery's
// notifications and its timer follow it.
void take_properties(App* shell, const DeviceProperties& properties,
                     const std::optional<desktop::BatteryReading>& reading = std::nullopt) {
  if (properties.device_path != shell->known.device_path ||
      properties.connected != shell->known.connected) {
    shell->battery.reset();
  }
  shell->known = properties;
  if (shell->bus) shell->bus->update(properties);
  if (reading) {
    auto alert = shell->battery.feed(*reading, desktop::BatteryClock::now());
    // The demo's mouse is no mouse of the desk's.
    if (alert && !shell->demo.load()) {
      desktop::show_battery_alert(G_APPLICATION(shell->application), *alert, properties.model);
    }
  }
  update_battery_timer(shell, reading.has_value());
  update_status_item(shell);
}

const DeviceProperties& known_properties(App* shell) { return shell->known; }

// Every command, from the page, the bus or the app itself, goes through the one worker.
void submit(App* shell, std::string command, Json args,
            std::function<void(const Result<Json>&)> reply) {
  shell->worker->submit(std::move(command), std::move(args),
                        [shell, reply = std::move(reply)](const Result<Json>& result) {
                          follow_platform(shell);
                          if (reply) reply(result);
                        });
}

// Schedules the next read of the battery after a reading, or when none is scheduled, at the
// time the notification rules give.
void update_battery_timer(App* shell, bool reading_arrived) {
  const auto& known = known_properties(shell);
  // The automation build reads the battery on its own only when started without a window:
  // its page suites count every report the page sends, and a read of the app's own would
  // land among them at a time no test chooses.
  const bool wanted = known.connected && model_has_battery(known.product_id) &&
                      (shell->background || !hooks::automation_build());
  if (!wanted || reading_arrived) {
    if (shell->battery_timer) g_source_remove(shell->battery_timer);
    shell->battery_timer = 0;
  }
  if (!wanted || shell->battery_timer) return;
  const auto delay = shell->battery.next_read_in(desktop::BatteryClock::now());
  shell->battery_timer = g_timeout_add_seconds(
      static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        auto* shell = static_cast<App*>(data);
        shell->battery_timer = 0;
        shell->battery.requested(desktop::BatteryClock::now());
        submit(shell, "get_battery_state", Json::object(),
               [shell](const Result<Json>&) { update_battery_timer(shell, false); });
        return G_SOURCE_REMOVE;
      },
      shell);
}

// ---- The connection without a window -----------------------------------------------------

// Without a window the app connects as the page does at its start: it lists the mice and
// connects to the first. Once at a time, and only while nothing is connected.
void follow_mice(App* shell) {
  if (shell->window || shell->following || known_properties(shell).connected) return;
  shell->following = true;
  submit(shell, "list_supported_devices", Json::object(), [shell](const Result<Json>& listed) {
    if (!listed || !listed->is_array() || listed->empty() || shell->window) {
      shell->following = false;
      return;
    }
    Json args{{"path", (*listed)[0].value("path", std::string())}};
    submit(shell, "connect_device", std::move(args), [shell](const Result<Json>& connected) {
      shell->following = false;
      if (!connected) g_printerr("tavrik: %s\n", connected.error().c_str());
    });
  });
}

// ---- Hotplug -----------------------------------------------------------------------------

// Mice plugged in and unplugged: pushed to the page on the events channel, and followed by
// the app itself while no window is open. Never in the demo.
void watch_mice(App* shell) {
  if (shell->demo.load()) return;
  auto monitor = HotplugMonitor::start([shell](const HotplugEvent& event) {
    if (shell->window) shell->windows->deliver_page_event(shell->window, Json(event));
    if (event.kind == HotplugEvent::Kind::kRemoved) {
      const auto& known = known_properties(shell);
      const auto& nodes = event.nodes;
      if (known.connected &&
          std::find(nodes.begin(), nodes.end(), known.device_path) != nodes.end()) {
        take_properties(shell, DeviceProperties{});
      }
      return;
    }
    follow_mice(shell);
  });
  if (!monitor) {
    g_printerr("tavrik: mice plugged in later will need a scan: %s\n", monitor.error().c_str());
    return;
  }
  shell->hotplug = std::move(*monitor);
}

// ---- Session bus -------------------------------------------------------------------------

// A command from a bus client; the page hears of one that may have changed the mouse, and
// reads its state again.
void submit_from_bus(App* shell, std::string command, Json args,
                     std::function<void(const Result<Json>&)> reply) {
  const bool changes = !is_read_only_command(command);
  submit(shell, std::move(command), std::move(args),
         [shell, changes, reply = std::move(reply)](const Result<Json>& result) {
           reply(result);
           if (changes && shell->window) {
             shell->windows->deliver_page_event(shell->window, Json{{"event", "changed"}});
           }
         });
}

void export_bus(App* shell, GDBusConnection* connection) {
  auto service = BusService::export_on(
      connection,
      [shell](std::string command, Json args, std::function<void(const Result<Json>&)> reply) {
        submit_from_bus(shell, std::move(command), std::move(args), std::move(reply));
      });
  if (!service) {
    g_printerr("tavrik: %s\n", service.error().c_str());
    return;
  }
  shell->bus = std::move(*service);
  shell->bus->update(shell->known);
  desktop::StatusItemActions actions;
  actions.open = [shell] { g_application_activate(G_APPLICATION(shell->application)); };
  actions.quit = [shell] { g_application_quit(G_APPLICATION(shell->application)); };
  shell->status_item =
      std::make_unique<desktop::StatusItem>(connection, kApplicationId, std::move(actions));
  update_status_item(shell);
  shell->bus->add_commands(shell->app_profile_commands);
  shell->bus->on_application_activated([shell](const std::string& id, const std::string& name) {
    shell->profiles->activated(id, name);
  });
}

// The unique application exports its interface on GApplication's connection. A process that
// runs beside it (the demo, the automation build) exports it only when told which name to
// own, which tests use on a bus of their own.
void start_bus(App* shell) {
  GApplication* application = G_APPLICATION(shell->application);
  GDBusConnection* connection = g_application_get_dbus_connection(application);
  if (!(g_application_get_flags(application) & G_APPLICATION_NON_UNIQUE)) {
    if (connection) export_bus(shell, connection);
    return;
  }
  const char* name = g_getenv(kBusNameVariable);
  if (!name || !*name || !g_dbus_is_name(name) || g_dbus_is_unique_name(name)) return;
  if (!connection) {
    g_autoptr(GError) error = nullptr;
    shell->own_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!shell->own_bus) {
      g_printerr("tavrik: no session bus for %s: %s\n", name, error->message);
      return;
    }
    connection = shell->own_bus;
  }
  export_bus(shell, connection);
  shell->own_name = g_bus_own_name_on_connection(connection, name, G_BUS_NAME_OWNER_FLAGS_NONE,
                                                 nullptr, nullptr, nullptr, nullptr);
}

void stop_bus(App* shell) {
  shell->status_item.reset();
  shell->bus.reset();
  if (shell->own_name) g_bus_unown_name(shell->own_name);
  shell->own_name = 0;
  g_clear_object(&shell->own_bus);
}

// ---- Window ------------------------------------------------------------------------------

void on_window_closed(App* shell) {
  shell->window = nullptr;
  if (!shell->background) return;
  // The window's widgets, the view among them, are being destroyed now, and the engine lets
  // go of its web processes a moment later; then the memory they used goes back to the
  // system. Once, not a poll.
  g_timeout_add_seconds(
      2,
      [](gpointer data) -> gboolean {
        auto* shell = static_cast<App*>(data);
        if (!shell->window) {
          shell->windows->release_memory();
          release_window_libraries();
        }
        return G_SOURCE_REMOVE;
      },
      shell);
  follow_mice(shell);
}

void on_activate(GtkApplication* application, gpointer data) {
  auto* shell = static_cast<App*>(data);
  trace_startup("activate");
  if (shell->skip_activation) {
    shell->skip_activation = false;
    return;
  }
  if (shell->window) {
    shell->windows->present_window(shell->window);
    return;
  }
  if (!shell->windows) {
    auto loaded = load_window_module();
    if (!loaded) {
      g_printerr("tavrik: %s\n", loaded.error().c_str());
      // A start that only opens the window ends; a background app stays without one.
      if (!shell->background) shell->window_failed = true;
      return;
    }
    shell->windows = *loaded;
  }
  WindowHost host;
  host.submit = [shell](std::string command, Json args,
                        std::function<void(const Result<Json>&)> reply) {
    submit(shell, std::move(command), std::move(args), std::move(reply));
  };
  host.demo = [shell] { return shell->demo.load(); };
  host.font_families = [shell] {
    return shell->font_families.valid() ? shell->font_families.get() : installed_font_families();
  };
  host.closed = [shell] { on_window_closed(shell); };
  shell->window = shell->windows->open_window(application, std::move(host));
}

void on_startup(GApplication* application, gpointer data) {
  auto* shell = static_cast<App*>(data);
  gdk_set_program_class(kApplicationId);
  // The desktop's dark style is followed from here on (desktop_style.h), for a window opened
  // now or later.
  follow_desktop_color_scheme();
  // "quit" ends the app from outside (gapplication action ... quit), as closing the window
  // of a start without --background does.
  g_autoptr(GSimpleAction) quit = g_simple_action_new("quit", nullptr);
  g_signal_connect(quit, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer app) {
                     g_application_quit(G_APPLICATION(app));
                   }),
                   application);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(quit));
  // The page's switch for the battery's notifications (desktop/settings_store.h).
  const auto settings = desktop::SettingsStore(g_get_user_config_dir()).load();
  if (!settings.problem.empty()) g_printerr("tavrik: %s\n", settings.problem.c_str());
  shell->battery.set_enabled(settings.settings.notifications);
  start_bus(shell);
  // "Following Steam: profile red" in the status item's tooltip and menu.
  shell->profiles->on_status([shell](const std::string& status) {
    shell->status_text = status;
    update_status_item(shell);
  });
  shell->profiles->start(
      [shell](std::string command, Json args, std::function<void(const Result<Json>&)> reply) {
        submit(shell, std::move(command), std::move(args), std::move(reply));
      },
      [shell] {
        if (shell->window)
          shell->windows->deliver_page_event(shell->window, Json{{"event", "changed"}});
      });
  watch_mice(shell);
  if (shell->background) {
    g_application_hold(application);
    follow_mice(shell);
  }
}

// How long closing may wait for the running command to stop and for a calibration the app
// started to be stopped.
constexpr std::chrono::milliseconds kShutdownDeadline{2000};

// Stops the running command and then, on the worker thread, leaves the mouse in normal mode
// if the app put it into driver mode: left there, its buttons do nothing outside the app.
// False when the deadline passed first.
bool shut_down_worker(App& shell) {
  return shell.worker->shutdown(kShutdownDeadline, [&shell](std::stop_token stop) {
    const StopTokenScope scope(shell.state, std::move(stop));
    shell.profiles->before_exit(shell.state);
    if (auto left = leave_driver_mode(shell.state); !left) {
      std::fprintf(stderr, "tavrik: could not put the mouse back into normal mode: %s\n",
                   left.error().c_str());
    }
  });
}

// glibc raises its threshold for giving a large block a mapping of its own each time such a
// block is freed (up to 32 MB), and with it the free heap it keeps before handing any back.
// The software GL driver allocates and frees blocks of megabytes for each WebGL context, so
// a web process kept them in its heap: a bare WebGL2 window that made and let go of ten
// contexts kept 48 MB more, 24 MB with these fixed at glibc's defaults (the app's web
// process: 21 MB of heap after the 3D view's first visit instead of 26 MB). The web
// processes read this from the environment they inherit; settings of the user's own come
// after and win. Set once, before any other thread runs: the environment is not safe to
// change later, and a window may be opened at any time.
void prepare_web_process_environment() {
  if (!hooks::fixed_web_process_malloc()) return;
  std::string tunables = "glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=131072";
  const char* own = g_getenv("GLIBC_TUNABLES");
  if (own && *own) tunables += std::string(":") + own;
  g_setenv("GLIBC_TUNABLES", tunables.c_str(), TRUE);
}

// The toolkit's lines of the diagnostics report: GTK's, and the web engine's once a window
// loaded it (until then, the version it was built with). Called on the worker thread.
std::vector<std::string> app_diagnostics_lines() {
  const WindowModule* windows = loaded_window_module();
  return toolkit_version_lines(windows ? std::optional(windows->engine_version()) : std::nullopt);
}

// Records the session in a trace file, in the one instance that talks to the mouse. False
// (having said why) when the trace cannot be written or another instance already runs:
// this start would only bring that one to the front, and record nothing.
bool start_trace(GApplication* application, App& shell, const Options& options) {
  g_autoptr(GError) error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    std::fprintf(stderr, "tavrik: %s\n", error->message);
    return false;
  }
  if (g_application_get_is_remote(application)) {
    std::fprintf(stderr,
                 "tavrik: tavrik is already running; close it, then start it with --trace to "
                 "record a trace\n");
    return false;
  }
  TraceOptions trace;
  trace.program = "tavrik";
  trace.version = TAVRIK_VERSION;
  trace.keep_serial = options.keep_serial;
  auto recorder = TraceRecorder::create_file(*options.trace_path, std::move(trace));
  if (!recorder) {
    std::fprintf(stderr, "tavrik: %s\n", recorder.error().c_str());
    return false;
  }
  // The diagnostics report includes the session's trace.
  set_session_trace((*recorder)->file());
  // No command has run yet: the worker reads the platform only for a command, which the
  // page sends once the loop runs.
  shell.state.platform() = record_platform(shell.state.platform(), std::move(recorder).value());
  return true;
}

}  // namespace

int run(const Options& options) {
  const std::optional<uint16_t>& demo_model = options.demo_model;
  trace_startup("main");
  hooks::prepare_process();
  prepare_web_process_environment();
  // A start that opens its window loads the window module first, as the loader would have
  // loaded the web engine with the executable: before any other thread starts (the loader
  // holds its lock while it maps and relocates the engine, and the toolkit's start-up waits
  // for it when overlapped). A failure is reported when the window is asked for.
  if (!options.background) (void)load_window_module();
  auto platform = demo_model ? demo::demo_platform(*demo_model) : Platform::system();
  if (!platform) {
    std::fprintf(stderr, "tavrik: %s\n", platform.error().c_str());
    return 1;
  }
  hooks::adjust_platform(*platform);
  App shell(std::move(platform).value());
  shell.demo = shell.state.platform().simulated;
  // The font families are listed beside the toolkit's start-up for the window it opens; a
  // background start lists them only when a window is asked for.
  if (!options.background) {
    shell.font_families = std::async(std::launch::async, installed_font_families);
  }
  // The command table plus the page's switch into the demo ("Try the demo"), its
  // diagnostics report naming the toolkit versions, and its switches for the desktop; the
  // notifications' switch takes effect at once.
  shell.profiles = std::make_unique<AppProfiles>(desktop::RulesFile(g_get_user_config_dir()),
                                                 SavedDirectFiles(g_get_user_state_dir()),
                                                 kApplicationId, post_to_main_loop);
  const CommandTable table = shell.profiles->with_commands(with_desktop_settings(
      demo::with_demo_switch(with_app_diagnostics(command_table(), app_diagnostics_lines)),
      desktop::SettingsStore(g_get_user_config_dir()),
      [&shell](const desktop::DesktopSettings& settings) {
        post_to_main_loop(
            [&shell, enabled = settings.notifications] { shell.battery.set_enabled(enabled); });
      }));
  for (auto name : kAppProfileCommands) {
    if (const CommandEntry* entry = table.find(name)) shell.app_profile_commands.push_back(*entry);
  }
  shell.worker = std::make_unique<CommandWorker>(
      [&shell, &table](std::string_view name, const Json& args, std::stop_token stop) {
        auto result = hooks::run_command(name, [&] {
          shell.profiles->before_command(shell.state, name);
          auto answer = table.dispatch(shell.state, name, args, std::move(stop));
          shell.profiles->after_command(shell.state, name, answer);
          shell.demo = shell.state.platform().simulated;
          return answer;
        });
        // What the answer says of the mouse goes to the bus, ahead of the answer itself, and
        // a reading of the battery to its notifications, whoever asked for it.
        fold_answer(shell.worker_properties, name, result, connected_mouse(shell.state));
        std::optional<desktop::BatteryReading> reading;
        if (result && shell.worker_properties.connected &&
            model_has_battery(shell.worker_properties.product_id)) {
          reading = desktop::battery_reading(name, *result);
        }
        post_to_main_loop([&shell, known = shell.worker_properties, reading] {
          take_properties(&shell, known, reading);
        });
        return result;
      },
      post_to_main_loop);

  // One instance per session: a second start hands its activation to the first over the
  // session bus (which presents the open window) and exits, so two processes never compete
  // for the mouse. Without a session bus each start runs on its own. The automation build
  // stays non-unique: every test session drives a process of its own.
  // The program name and class (WM_CLASS on X11, the app id on Wayland) are the
  // application id too, which is what the desktop entry's StartupWMClass names. GTK's
  // start-up sets the class from the name, capitalised; it is set again after that.
  g_set_prgname(kApplicationId);
  // One process per session talks to the mice, so a second start opens or focuses its window. A
  // demo started on the command line talks to no mouse and runs beside it; the automation build
  // gives every WebDriver session its own process.
  g_autoptr(GtkApplication) application = gtk_application_new(
      kApplicationId, hooks::automation_build() || demo_model ? G_APPLICATION_NON_UNIQUE
                                                              : G_APPLICATION_DEFAULT_FLAGS);
  shell.application = application;
  shell.background = options.background;
  shell.skip_activation = options.background;
  g_signal_connect(application, "startup", G_CALLBACK(on_startup), &shell);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), &shell);
  // SIGTERM and SIGINT end the event loop like closing the window, so that the shutdown
  // below runs for them too.
  for (int signal_number : {SIGTERM, SIGINT}) {
    g_unix_signal_add(signal_number, G_SOURCE_FUNC(+[](gpointer app) -> gboolean {
                        g_application_quit(G_APPLICATION(app));
                        return G_SOURCE_CONTINUE;
                      }),
                      application);
  }
  if (options.trace_path && !start_trace(G_APPLICATION(application), shell, options)) return 1;
  if (options.background) {
    // Already running: that instance keeps the mouse; a background start has nothing to add.
    g_autoptr(GError) error = nullptr;
    if (!g_application_register(G_APPLICATION(application), nullptr, &error)) {
      std::fprintf(stderr, "tavrik: %s\n", error->message);
      return 1;
    }
    if (g_application_get_is_remote(G_APPLICATION(application))) return 0;
  }
  trace_startup("application");
  hooks::before_main_loop();
  int status = g_application_run(G_APPLICATION(application), 0, nullptr);
  if (shell.battery_timer) g_source_remove(shell.battery_timer);
  shell.battery_timer = 0;
  stop_bus(&shell);
  shell.profiles->stop();
  // Let go of the application (and its windows) before the worker is shut down.
  g_clear_object(&application);
  shell.application = nullptr;
  // No more hotplug events once the loop has ended.
  shell.hotplug.reset();
  if (!shut_down_worker(shell)) {
    // The running command ignored its stop; the kernel closes the node on exit.
    std::fprintf(stderr, "tavrik: a device command did not stop in time; exiting anyway\n");
    std::_Exit(status == 0 ? 0 : 1);
  }
  if (status != 0) {
    std::fprintf(stderr, "tavrik: fatal: the event loop ended with status %d\n", status);
    std::abort();
  }
  return shell.window_failed ? 1 : 0;
}

}  // namespace tavrik::app
