// tavrikctl: the command table on the command line, for scripting and black-box tests.
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "backend/app_state.h"
#include "backend/device_parts/trace.h"
#include "codecs/hex_text.h"
#include "codecs/json.h"
#include "codecs/utf8.h"
#include "commands/batch_line.h"
#include "commands/command_table.h"
#include "demo/demo.h"
#include "hotplug/hotplug_monitor.h"
#include "setup_commands.h"

namespace {

using tavrik::AppState;
using tavrik::Json;

constexpr const char* kUsage =
    R"(Usage: tavrikctl [--device PATH] [--demo[=MODEL]] [--trace FILE] COMMAND [ARGS]

  --demo[=MODEL]         Talk to a simulated mouse inside tavrikctl instead of real ones
                         (MODEL 0099, 00aa or 00ab; default 00ab). No root needed.
  --trace FILE           Record every report exchanged with the mouse and every command
                         run in FILE, one JSON line each, to send with a bug report. The
                         mouse's serial number is replaced by X's unless --keep-serial
                         is given too.

Commands:
  list                   List supported mice (one line per hidraw node).
  call NAME [JSON-ARGS]  Run one command and print its JSON result. Device commands
                         first connect to --device PATH, or to the first mouse found.
  batch                  Read JSON lines {"command": NAME, "args": {...}} from standard
                         input and answer each with one line {"ok": RESULT} or
                         {"error": "MESSAGE"}, in order, against one shared state.
                         Lines over 1 MiB are answered with an error and skipped.
  commands               List the command names with their argument keys.
  watch                  Print one JSON line per supported mouse plugged in or unplugged,
                         {"event": "added"|"removed", "node", "model", "serial",
                         "productId", "nodes"}, until interrupted. With --demo it
                         prints nothing.
%s  --help                 Show this help.
  --version              Show the version.
)";

// The usage text, with the setup subcommands in their place.
void print_usage(std::ostream& out) {
  const std::string usage = kUsage;
  const size_t at = usage.find("%s");
  out << usage.substr(0, at) << tavrik::cli::kSetupUsage << usage.substr(at + 2);
}

// Text for the terminal: what a device or a user put in a message cannot drive it.
void print_error(const std::string& message) {
  std::cerr << tavrik::escape_for_terminal(message) << '\n';
}

// One JSON value as a line of output, flushed: the results of call, the answers of batch and
// the events of watch. Device text inside (serials, names) cannot drive the terminal.
void print_json_line(const Json& value) {
  std::cout << tavrik::dump_json_for_terminal(value) << '\n' << std::flush;
}

// A line over the limit is answered with an error and skipped; a read error ends the batch
// with a message and a failing status, so that a script can tell.
int run_batch(AppState& state) {
  tavrik::BatchLineReader reader([](char* buffer, size_t size) { return ::read(0, buffer, size); });
  std::string line;
  for (;;) {
    auto read = reader.next(line);
    if (!read) {
      print_error("tavrikctl: could not read standard input: " + read.error());
      return 1;
    }
    if (*read == tavrik::BatchLineReader::Kind::kEnd) return 0;
    const Json answer = *read == tavrik::BatchLineReader::Kind::kTooLong
                            ? tavrik::answer_overlong_line()
                            : tavrik::answer_batch_line(state, line);
    print_json_line(answer);
  }
}

int run_list(AppState& state) {
  auto devices = state.platform().discover();
  if (!devices) {
    print_error(devices.error());
    return 1;
  }
  // Serials and product names come from the device: printed escaped, they can neither
  // drive the terminal nor add a column.
  using tavrik::escape_for_terminal;
  for (const auto& d : *devices) {
    std::cout << escape_for_terminal(d.path) << '\t' << d.supportedName << '\t'
              << tavrik::hex_number(d.vendorId, 4) << ':' << tavrik::hex_number(d.productId, 4)
              << "\tinterface "
              << (d.interfaceNumber ? std::to_string(*d.interfaceNumber) : std::string("-"))
              << "\tserial " << (d.serial ? escape_for_terminal(*d.serial) : std::string("-"))
              << '\t' << escape_for_terminal(d.productName) << '\n';
  }
  return 0;
}

// Runs until SIGINT, SIGTERM or SIGHUP; each line is flushed as it is written. The demo's
// mouse is never plugged in or unplugged, and the demo reads nothing under /sys and opens
// nothing under /dev: there it watches nothing and prints nothing.
int run_watch(AppState& state) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::unique_ptr<tavrik::HotplugMonitor> monitor;
  if (!state.platform().simulated) {
    auto started = tavrik::HotplugMonitor::start(
        [](const tavrik::HotplugEvent& event) { print_json_line(Json(event)); });
    if (!started) {
      std::cerr << started.error() << '\n';
      g_main_loop_unref(loop);
      return 1;
    }
    monitor = std::move(started).value();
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
  monitor.reset();
  g_main_loop_unref(loop);
  return 0;
}

int run_call(AppState& state, const std::string& name, const std::string& args_text,
             const std::optional<std::string>& device) {
  const auto& table = tavrik::command_table();
  Json args = Json::object();
  if (!args_text.empty()) {
    auto parsed = tavrik::parse_json_input(args_text);
    if (!parsed && parsed.error() != tavrik::kNotValidJson) {
      print_error("JSON-ARGS " + parsed.error());
      return 2;
    }
    if (!parsed || !parsed->is_object()) {
      std::cerr << "JSON-ARGS must be a JSON object\n";
      return 2;
    }
    args = std::move(parsed).value();
  }
  if (const auto* entry = table.find(name); entry && entry->needs_device) {
    std::string path;
    if (device) {
      path = *device;
    } else {
      auto devices = state.platform().discover();
      if (!devices) {
        print_error(devices.error());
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
      print_error(connected.error());
      return 1;
    }
  }
  auto result = table.dispatch(state, name, args);
  if (!result) {
    print_error(result.error());
    return 1;
  }
  print_json_line(*result);
  return 0;
}

int run(std::vector<std::string> args) {
  std::optional<std::string> device;
  std::optional<uint16_t> demo_model;
  std::optional<std::string> trace_path;
  bool keep_serial = false;
  for (bool option = true; option && !args.empty();) {
    if (args.size() >= 2 && args[0] == "--device") {
      device = args[1];
      args.erase(args.begin(), args.begin() + 2);
    } else if (args.size() >= 2 && args[0] == "--trace") {
      trace_path = args[1];
      args.erase(args.begin(), args.begin() + 2);
    } else if (args[0] == "--keep-serial") {
      keep_serial = true;
      args.erase(args.begin());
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
  if (keep_serial && !trace_path) {
    std::cerr << "--keep-serial goes with --trace FILE\n";
    return 2;
  }
  if (args.empty()) {
    print_usage(std::cerr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    print_usage(std::cout);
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
  if (trace_path) {
    tavrik::TraceOptions options;
    options.program = "tavrikctl";
    options.version = TAVRIK_VERSION;
    options.keep_serial = keep_serial;
    auto recorder = tavrik::TraceRecorder::create_file(*trace_path, std::move(options));
    if (!recorder) {
      print_error(recorder.error());
      return 1;
    }
    platform = tavrik::record_platform(std::move(platform).value(), std::move(recorder).value());
  }
  AppState state(std::move(platform).value());
  if (args[0] == "batch" && args.size() == 1) return run_batch(state);
  if (args[0] == "list" && args.size() == 1) return run_list(state);
  if (args[0] == "watch" && args.size() == 1) return run_watch(state);
  if (args[0] == "commands" && args.size() == 1) {
    for (const auto& entry : tavrik::command_table().entries()) {
      std::cout << entry.name;
      for (auto key : entry.keys) std::cout << ' ' << key;
      std::cout << '\n';
    }
    return 0;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "doctor") return tavrik::cli::run_doctor(state, rest);
  if (args[0] == "selftest") return tavrik::cli::run_selftest(state, rest, device);
  if (args[0] == "diagnose") return tavrik::cli::run_diagnose(state, rest, device);
  if (args[0] == "call" && (args.size() == 2 || args.size() == 3)) {
    return run_call(state, args[1], args.size() == 3 ? args[2] : "", device);
  }
  print_usage(std::cerr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The command table never throws; what is left (out of memory, a failing stream) ends
  // the program with a message instead of an abort.
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    std::cerr << "tavrikctl: out of memory\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "tavrikctl: " << tavrik::escape_for_terminal(e.what()) << '\n';
    return 1;
  }
}
