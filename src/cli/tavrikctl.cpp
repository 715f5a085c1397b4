// tavrikctl: the command table on the command line, for scripting and black-box tests.
#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "backend/app_state.h"
#include "backend/device_parts/hotplug_monitor.h"
#include "backend/json.h"
#include "commands/command_table.h"
#include "demo/demo.h"

namespace {

using tavrik::AppState;
using tavrik::Json;

constexpr const char* kUsage = R"(Usage: tavrikctl [--device PATH] [--demo[=MODEL]] COMMAND [ARGS]

  --demo[=MODEL]         Talk to a simulated mouse inside tavrikctl instead of real ones
                         (MODEL 0099, 00aa or 00ab; default 00ab). No root needed.

Commands:
  list                   List supported mice (one line per hidraw node).
  call NAME [JSON-ARGS]  Run one command and print its JSON result. Device commands
                         first connect to --device PATH, or to the first mouse found.
  batch                  Read JSON lines {"command": NAME, "args": {...}} from standard
                         input and answer each with one line {"ok": RESULT} or
                         {"error": "MESSAGE"}, in order, against one shared state.
  commands               List the command names with their argument keys.
  watch                  Print one JSON line per supported mouse plugged in or unplugged,
                         {"event": "added"|"removed", "node", "model", "serial",
                         "productId", "nodes"}, until interrupted.
  --help                 Show this help.
  --version              Show the version.
)";

int run_batch(AppState& state) {
  const auto& table = tavrik::command_table();
  std::string line;
  while (std::getline(std::cin, line)) {
    Json answer;
    Json request = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (request.is_discarded()) {
      answer = {{"error", "Input line is not valid JSON"}};
    } else if (!request.is_object() || !request.contains("command") ||
               !request["command"].is_string()) {
      answer = {{"error", "Input line must be an object with a string \"command\""}};
    } else if (request.contains("args") && !request["args"].is_object()) {
      answer = {{"error", "\"args\" must be an object"}};
    } else {
      const Json args = request.value("args", Json::object());
      auto result = table.dispatch(state, request["command"].get<std::string>(), args);
      answer = result ? Json{{"ok", std::move(result).value()}} : Json{{"error", result.error()}};
    }
    std::cout << tavrik::dump_json(answer) << '\n' << std::flush;
  }
  return 0;
}

int run_list(AppState& state) {
  auto devices = state.platform().discover();
  if (!devices) {
    std::cerr << devices.error() << '\n';
    return 1;
  }
  for (const auto& d : *devices) {
    std::printf("%s\t%s\t%04x:%04x\tinterface %s\tserial %s\t%s\n", d.path.c_str(),
                d.supportedName.c_str(), d.vendorId, d.productId,
                d.interfaceNumber ? std::to_string(*d.interfaceNumber).c_str() : "-",
                d.serial ? d.serial->c_str() : "-", d.productName.c_str());
  }
  return 0;
}

// Runs until SIGINT, SIGTERM or SIGHUP; each line is flushed as it is written.
int run_watch() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto monitor = tavrik::HotplugMonitor::start([](const tavrik::HotplugEvent& event) {
    std::cout << tavrik::dump_json(Json(event)) << '\n' << std::flush;
  });
  if (!monitor) {
    std::cerr << monitor.error() << '\n';
    g_main_loop_unref(loop);
    return 1;
  }
  auto quit = +[](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_CONTINUE;
  };
  const guint sources[] = {g_unix_signal_add(SIGINT, quit, loop),
                           g_unix_signal_add(SIGTERM, quit, loop),
                           g_unix_signal_add(SIGHUP, quit, loop)};
  g_main_loop_run(loop);
  for (guint source : sources) g_source_remove(source);
  monitor->reset();
  g_main_loop_unref(loop);
  return 0;
}

int run_call(AppState& state, const std::string& name, const std::string& args_text,
             const std::optional<std::string>& device) {
  const auto& table = tavrik::command_table();
  Json args = Json::object();
  if (!args_text.empty()) {
    args = Json::parse(args_text, nullptr, false);
    if (args.is_discarded() || !args.is_object()) {
      std::cerr << "JSON-ARGS must be a JSON object\n";
      return 2;
    }
  }
  if (const auto* entry = table.find(name); entry && entry->needs_device) {
    std::string path;
    if (device) {
      path = *device;
    } else {
      auto devices = state.platform().discover();
      if (!devices) {
        std::cerr << devices.error() << '\n';
        return 1;
      }
      if (devices->empty()) {
        std::cerr << "No supported Razer hidraw devices found.\n";
        return 1;
      }
      path = devices->front().path;
    }
    auto connected = table.dispatch(state, "connect_device", Json{{"path", path}});
    if (!connected) {
      std::cerr << connected.error() << '\n';
      return 1;
    }
  }
  auto result = table.dispatch(state, name, args);
  if (!result) {
    std::cerr << result.error() << '\n';
    return 1;
  }
  std::cout << tavrik::dump_json(*result) << '\n';
  return 0;
}

int run(std::vector<std::string> args) {
  std::optional<std::string> device;
  std::optional<uint16_t> demo_model;
  for (bool option = true; option && !args.empty();) {
    if (args.size() >= 2 && args[0] == "--device") {
      device = args[1];
      args.erase(args.begin(), args.begin() + 2);
    } else if (auto demo = tavrik::demo::read_demo_option(args[0])) {
      if (!*demo) {
        std::cerr << demo->error() << '\n';
        return 2;
      }
      demo_model = demo->value();
      args.erase(args.begin());
    } else {
      option = false;
    }
  }
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (args[0] == "--version" && args.size() == 1) {
    std::cout << "tavrikctl " << TAVRIK_VERSION << '\n';
    return 0;
  }

  auto platform = demo_model ? tavrik::demo::demo_platform(*demo_model)
                             : tavrik::Result<tavrik::Platform>(tavrik::Platform::system());
  if (!platform) {
    std::cerr << platform.error() << '\n';
    return 1;
  }
  AppState state(std::move(platform).value());
  if (args[0] == "batch" && args.size() == 1) return run_batch(state);
  if (args[0] == "list" && args.size() == 1) return run_list(state);
  if (args[0] == "watch" && args.size() == 1) return run_watch();
  if (args[0] == "commands" && args.size() == 1) {
    for (const auto& entry : tavrik::command_table().entries()) {
      std::cout << entry.name;
      for (auto key : entry.keys) std::cout << ' ' << key;
      std::cout << '\n';
    }
    return 0;
  }
  if (args[0] == "call" && (args.size() == 2 || args.size() == 3)) {
    return run_call(state, args[1], args.size() == 3 ? args[2] : "", device);
  }
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The command table never throws; what is left (out of memory, a failing stream) ends
  // the program with a message instead of an abort.
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "tavrikctl: " << e.what() << '\n';
    return 1;
  }
}
