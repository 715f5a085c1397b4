// SPDX-License-Identifier: GPL-3.0-or-later
// tavrikctl: the command table on the command line, for scripting and black-box tests.
#include <glib-unix.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "backend/app_state.h"
#include "backend/device_parts/sensor.h"
#include "backend/posix_file.h"
#include "backend/trace/trace.h"
#include "cli.h"
#include "codecs/hex_text.h"
#include "codecs/json.h"
#include "codecs/utf8.h"
#include "commands/arg_values.h"
#include "commands/batch_line.h"
#include "commands/command_table.h"
#include "commands/diagnostics.h"
#include "demo/demo.h"
#include "hotplug/hotplug_monitor.h"
#include "payloads.h"
#include "setup_commands.h"

namespace tavrik::cli {

const std::vector<Subcommand>& subcommands() {
  static const std::vector<Subcommand> kSubcommands = {
      {"list",
       {"list [--json]"},
       "List supported mice (one line per hidraw node; with --json, their records).",
       {},
       {"--json"}},
      {"info",
       {"info [--json]"},
       "Show the mouse: model, node, serial, firmware, profiles, flash and battery.",
       {},
       {"--json"}},
      {"dpi",
       {"dpi [--profile NAME] [--json]", "dpi set X [Y]", "dpi stages DPI... [--active N]"},
       "Show the DPI and the DPI stages of a profile, set the DPI (Y defaults to X), or set "
       "the stages (each DPI or XxY) and the active one, counted from 1 (default 1). DPI "
       "values go from 100 to 25600.",
       {"set", "stages"},
       {"--profile", "--active", "--json"}},
      {"polling",
       {"polling [--profile NAME] [--json]", "polling set HZ"},
       "Show or set the polling rate in Hz: 63, 125, 250, 500 or 1000.",
       {"set"},
       {"--profile", "--json"}},
      {"led",
       {"led [--profile NAME] [--json]",
        "led set REGION EFFECT [#RRGGBB] [--speed N] [--brightness N] [--mode N]"},
       "Show the lighting, or set a region's effect (off, static with a colour, spectrum, "
       "wave_fixed, wave_clockwise, wave_counter) and brightness (0-255); --mode gives the "
       "effect's parameter as the mouse numbers it. Each line shown is what led set takes.",
       {"set"},
       {"--profile", "--speed", "--brightness", "--mode", "--json"}},
      {"button",
       {"button BUTTON [--hypershift] [--profile NAME] [--json]",
        "button set BUTTON keyboard [MODIFIER+...]KEY [--hypershift]",
        "button set BUTTON mouse FUNCTION [--hypershift]",
        "button set BUTTON macro ID [fixed [TIMES]|hold|toggle|sequence] [--hypershift]",
        "button set BUTTON consumer NAME|CODE [--hypershift]",
        "button set BUTTON system FUNCTION... [--hypershift]",
        "button set BUTTON disabled [--hypershift]",
        "button set BUTTON CATEGORY JSON-PAYLOAD [--hypershift]"},
       "Show or set what a button does; each line shown is what button set takes. KEY is a "
       "key name (a-z, f1-f24, enter, ...) or a USB HID usage code, MODIFIER ctrl, shift, "
       "alt, super or right_ctrl, ... (ctrl+t); consumer controls by name (volume_up, "
       "play_pause, ...) or code; system functions power_down, sleep, wake_up.",
       {"set"},
       {"--hypershift", "--profile", "--json"}},
      {"lift",
       {"lift [--json]", "lift set MODE"},
       "Show or set the sensor's lift-off mode.",
       {"set"},
       {"--json"}},
      {"macro",
       {"macro list [--json]", "macro export [FILE]", "macro import FILE"},
       "List the macros, or write or read all of them as the app's All macros YAML (FILE - "
       "or none is standard output or input). An import checks every entry first: a key that "
       "is not a macro ID or a step the mouse would refuse is named, and nothing is written.",
       {"list", "export", "import"},
       {"--json"}},
      {"profile",
       {"profile list [--json]", "profile export NAME [FILE]", "profile import NAME FILE",
        "profile create NAME", "profile delete NAME"},
       "List the on-board profiles; write one profile's configuration as the app's Profile "
       "YAML or read it into a profile (FILE - is standard output or input), which must "
       "exist on the mouse; create or delete a profile slot (white, red, green, blue or "
       "cyan: direct is always there).",
       {"list", "export", "import", "create", "delete"},
       {"--json"}},
      {"call",
       {"call NAME [JSON-ARGS|@FILE|-]"},
       "Run one command of the command table and print its JSON result. Device commands "
       "first connect to the mouse --device names, or to the first one found.",
       {},
       {}},
      {"batch",
       {"batch"},
       "Read JSON lines {\"command\": NAME, \"args\": {...}} from standard input and answer "
       "each with one line {\"ok\": RESULT} or {\"error\": \"MESSAGE\"}, in order, against "
       "one shared state. Lines over 1 MiB are answered with an error and skipped. A "
       "calibration started in the batch is stopped when it ends.",
       {},
       {}},
      {"watch",
       {"watch"},
       "Print one JSON line {\"event\", \"node\", \"model\", \"serial\", \"productId\", "
       "\"nodes\"} per supported mouse: \"present\" for each one there at the start, then "
       "\"added\" or \"removed\" as mice are plugged in or unplugged, until interrupted. "
       "With --demo it prints nothing.",
       {},
       {}},
      {"commands", {"commands"}, "List the command names with their argument keys.", {}, {}},
      {"help",
       {"help [SUBCOMMAND|COMMAND]"},
       "Show this help, or the help of one subcommand or command (its arguments, their "
       "types and allowed values).",
       {},
       {}},
      {"completions",
       {"completions bash|zsh|fish"},
       "Print the completion script for a shell.",
       {"bash", "zsh", "fish"},
       {}},
      {"doctor",
       {"doctor [--json]"},
       "Check, in order, what a mouse needs (hidraw, the mouse on USB, its nodes, the udev "
       "rule, access, other programs, an answer) and print each verdict with its fix. Exit "
       "status 0 when a supported mouse is reachable and answers.",
       {},
       {"--json"}},
      {"selftest",
       {"selftest [--write [--yes]] [--json]", "selftest --restore FILE [--json]"},
       "Run every read command once and show what works. --write also changes each setting "
       "of profile direct and puts it back, after writing a backup (asks first unless "
       "--yes). --restore puts back everything a --write backup file holds.",
       {},
       {"--write", "--yes", "--restore", "--json"}},
      {"diagnose",
       {"diagnose [--out FILE] [--keep-serial]"},
       "Write a diagnostics report to attach to a bug report (to standard output without "
       "--out). The serial number is replaced unless --keep-serial.",
       {},
       {"--out", "--keep-serial"}},
  };
  return kSubcommands;
}

const Subcommand* find_subcommand(std::string_view name) {
  for (const auto& subcommand : subcommands()) {
    if (subcommand.name == name) return &subcommand;
  }
  return nullptr;
}

const std::vector<OptionHelp>& option_help() {
  static const std::vector<OptionHelp> kOptions = {
      {"--device", "PATH|SERIAL|MODEL",
       "The mouse to talk to: its hidraw node, its serial number (serial:SERIAL for any "
       "serial, also one that starts with /) or its model (a name as list shows it, or the "
       "product id such as 00ab). A model that more than one mouse matches is refused, "
       "with their serials and nodes. Default: the first one found."},
      {"--demo", "[=MODEL]",
       "Talk to a simulated mouse inside tavrikctl instead of real ones (MODEL 0099, 00aa or "
       "00ab; default 00ab). No root needed."},
      {"--trace", "FILE",
       "Record every report exchanged with the mouse and every command run in FILE, one JSON "
       "line each, to send with a bug report. The mouse's serial number is replaced by X's "
       "unless --keep-serial is given too."},
      {"--profile", "NAME", "The on-board profile a verb works on (default direct)."},
      {"--json", "", "Print the result as JSON instead of text."},
      {"--help", "", "Show the help (of a subcommand when one is given)."},
      {"--version", "", "Show the version."},
  };
  return kOptions;
}

namespace {

// Words wrapped to `width` columns, each line after the first starting at `indent`.
std::string wrapped(std::string_view text, size_t indent, size_t width = 90) {
  std::string out;
  size_t column = indent;
  std::istringstream words{std::string(text)};
  std::string word;
  bool first = true;
  while (words >> word) {
    if (!first && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first = false;
  }
  return out;
}

void print_subcommand(std::ostream& out, const Subcommand& subcommand) {
  for (size_t i = 0; i < subcommand.synopsis.size(); ++i) {
    out << "  " << subcommand.synopsis[i];
    if (i + 1 < subcommand.synopsis.size()) out << '\n';
  }
  out << "\n" << std::string(6, ' ') << wrapped(subcommand.summary, 6) << '\n';
}

void print_usage(std::ostream& out) {
  out << "Usage: tavrikctl [OPTION...] SUBCOMMAND [ARGS]\n\nOptions (anywhere on the line; "
         "--opt=value works too, and -- ends them):\n";
  for (const auto& option : option_help()) {
    std::string head =
        std::string(option.name) + (option.argument.empty() || option.argument[0] == '['
                                        ? std::string(option.argument)
                                        : " " + std::string(option.argument));
    out << "  " << head << "\n" << std::string(6, ' ') << wrapped(option.summary, 6) << '\n';
  }
  out << "\nSubcommands:\n";
  for (const auto& subcommand : subcommands()) print_subcommand(out, subcommand);
  out << "\nArguments that take text also take @FILE (the file's contents) or - (standard "
         "input).\nSee tavrikctl help COMMAND for the arguments of each command.\n";
}

void print_command_help(std::ostream& out, const CommandEntry& entry) {
  out << entry.name << (entry.needs_device ? "" : " (needs no mouse)") << '\n';
  if (entry.keys.empty()) out << "  no arguments\n";
  for (size_t i = 0; i < entry.keys.size(); ++i) {
    out << "  " << entry.keys[i] << ": " << entry.types[i];
    if (const auto* values = arg_values(entry.name, entry.keys[i])) {
      out << ", one of: " << join_values(values->values);
    }
    out << '\n';
    for (const auto& line : record_help(entry.name, entry.keys[i])) {
      out << "    " << wrapped(line, 6) << '\n';
    }
  }
}

}  // namespace

bool print_help(std::ostream& out, std::string_view name) {
  if (const auto* subcommand = find_subcommand(name)) {
    out << "Usage:\n";
    print_subcommand(out, *subcommand);
    return true;
  }
  if (const auto* entry = command_table().find(name)) {
    out << "Usage: tavrikctl call ";
    print_command_help(out, *entry);
    return true;
  }
  return false;
}

int report(const std::string& message) {
  std::cerr << escape_for_terminal(message) << '\n';
  return 1;
}

int usage_error(const std::string& message) {
  std::cerr << "tavrikctl: " << escape_for_terminal(message) << '\n';
  return 2;
}

Result<std::string> argument_text(const std::string& argument) {
  if (argument != "-" && !argument.starts_with('@')) return argument;
  const bool from_stdin = argument == "-";
  const std::string name = from_stdin ? "standard input" : argument.substr(1);
  const std::string too_large = name + " holds more than " +
                                std::to_string(kMaxArgumentBytes >> 20) +
                                " MiB, more than an argument can take";
  UniqueFd file;
  if (!from_stdin) {
    auto opened = open_regular_file(name);
    if (!opened) return fail("Could not read " + name + ": " + opened.error());
    file = std::move(opened).value();
  }
  auto text = read_to_end(from_stdin ? STDIN_FILENO : file.get(), kMaxArgumentBytes, too_large);
  if (!text && text.error() != too_large)
    return fail("Could not read " + name + ": " + text.error());
  return text;
}

namespace {

std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The nodes --device names, by the first rule that matches any: "serial:" and the serial
// exactly; a node; a serial; a model (its name as list shows it, in any case, its product
// id, or vendor:product).
std::vector<const DeviceSummary*> devices_named(const std::vector<DeviceSummary>& devices,
                                                const std::string& name) {
  std::vector<const DeviceSummary*> found;
  const auto pick = [&](auto matches) {
    for (const auto& d : devices) {
      if (matches(d)) found.push_back(&d);
    }
    return !found.empty();
  };
  if (name.starts_with("serial:")) {
    const std::string serial = name.substr(7);
    pick([&](const DeviceSummary& d) { return d.serial == serial; });
    return found;
  }
  if (pick([&](const DeviceSummary& d) { return d.path == name; })) return found;
  if (pick([&](const DeviceSummary& d) { return d.serial == name; })) return found;
  const std::string wanted = lower_case(name);
  pick([&](const DeviceSummary& d) {
    const std::string id = hex_number(d.productId, 4);
    return lower_case(d.supportedName) == wanted || wanted == id ||
           wanted == hex_number(d.vendorId, 4) + ":" + id;
  });
  return found;
}

}  // namespace

Result<std::string> Session::device_path() {
  const auto& device = options_.device;
  // A path to a node that exists is that node; any other text, even one starting with
  // "/", may be a serial number.
  struct stat st;
  if (device && device->starts_with('/') && ::stat(device->c_str(), &st) == 0) return *device;
  auto discovered = state_.platform().discover();
  if (!discovered) {
    connection_failed_ = true;
    return std::move(discovered).take_error();
  }
  const auto& devices = *discovered;
  if (!device) {
    if (devices.empty()) {
      connection_failed_ = true;
      return fail("No supported Razer hidraw devices found.");
    }
    return devices.front().path;
  }
  // The nodes of one mouse are one choice: its first node in discovery order, the
  // preferred interface. Several mice are refused, with what tells them apart.
  std::vector<const DeviceSummary*> mice;
  for (const DeviceSummary* node : devices_named(devices, *device)) {
    const bool known = std::any_of(mice.begin(), mice.end(), [&](const DeviceSummary* mouse) {
      return same_mouse(*mouse, *node);
    });
    if (!known) mice.push_back(node);
  }
  if (mice.empty()) {
    return fail("No supported mouse matches --device '" + *device +
                "' (a hidraw path, a serial number or a model, as tavrikctl list shows them)");
  }
  if (mice.size() > 1) {
    std::string listed;
    for (const DeviceSummary* mouse : mice) {
      listed += (listed.empty() ? "" : ", ") +
                (mouse->serial ? "serial " + *mouse->serial : std::string("no serial")) + " on " +
                mouse->path;
    }
    return fail(std::to_string(mice.size()) + " mice match --device '" + *device + "': " + listed +
                "; choose one by its serial (serial:SERIAL for any serial) or its node");
  }
  return mice.front()->path;
}

Result<Json> Session::call(std::string_view name, const Json& args) {
  const auto& table = command_table();
  const CommandEntry* entry = table.find(name);
  if (entry) TAVRIK_RETURN_IF_ERROR(check_arg_values(*entry, args));
  if (entry && entry->needs_device && !connected_) {
    TAVRIK_ASSIGN_OR_RETURN(auto path, device_path());
    if (auto connected = table.dispatch(state_, "connect_device", Json{{"path", path}});
        !connected) {
      connection_failed_ = true;
      return std::move(connected).take_error();
    }
    connected_ = true;
  }
  return table.dispatch(state_, name, args);
}

}  // namespace tavrik::cli

namespace {

using tavrik::AppState;
using tavrik::Json;
using tavrik::cli::report;
using tavrik::cli::usage_error;

// Whether standard output took everything written so far; a full disk or a closed pipe
// is an error.
bool output_failed() {
  std::cout.flush();
  if (std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout)) return false;
  const int error = errno;
  std::cerr << "tavrikctl: could not write to standard output"
            << (error ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
  return true;
}

// One JSON value as a line of output, flushed: the results of call, the answers of batch and
// the events of watch. Device text inside (serials, names) cannot drive the terminal.
bool print_json_line(const Json& value) {
  std::cout << tavrik::dump_json_for_terminal(value) << '\n' << std::flush;
  return static_cast<bool>(std::cout);
}

// Leaves driver mode if a command of this process put the mouse there (a calibration),
// as the app does when it closes.
void leave_calibration(AppState& state) {
  if (auto left = tavrik::leave_driver_mode(state); !left) {
    report("tavrikctl: could not put the mouse back into normal mode: " + left.error());
  }
}

// A line over the limit is answered with an error and skipped; a read error ends the batch
// with a message and a failing status, so that a script can tell.
int run_batch(AppState& state) {
  tavrik::BatchLineReader reader([](char* buffer, size_t size) { return ::read(0, buffer, size); });
  std::string line;
  int status = 0;
  for (;;) {
    auto read = reader.next(line);
    if (!read) {
      report("tavrikctl: could not read standard input: " + read.error());
      status = 1;
      break;
    }
    if (*read == tavrik::BatchLineReader::Kind::kEnd) break;
    const Json answer = *read == tavrik::BatchLineReader::Kind::kTooLong
                            ? tavrik::answer_overlong_line()
                            : tavrik::answer_batch_line(state, line);
    if (!print_json_line(answer)) break;
  }
  leave_calibration(state);
  return status;
}

int run_list(AppState& state, bool json) {
  auto devices = state.platform().discover();
  if (!devices) return report(devices.error());
  if (json) return print_json_line(Json(*devices)) ? 0 : 1;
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

// The mice present now, one "present" event each, grouped by mouse as the watcher groups
// them (the first node of each in discovery order is its preferred one).
bool print_present(AppState& state) {
  auto devices = state.platform().discover();
  if (!devices) return true;
  std::vector<tavrik::HotplugEvent> mice;
  for (const auto& device : *devices) {
    auto it = std::find_if(mice.begin(), mice.end(), [&](const tavrik::HotplugEvent& event) {
      return event.device.probeGroup == device.probeGroup;
    });
    if (it == mice.end()) {
      mice.push_back(tavrik::HotplugEvent{tavrik::HotplugEvent::Kind::kAdded, device, {}});
      it = std::prev(mice.end());
    }
    it->nodes.push_back(device.path);
  }
  for (const auto& mouse : mice) {
    Json line(mouse);
    line["event"] = "present";
    if (!print_json_line(line)) return false;
  }
  return true;
}

// Runs until SIGINT, SIGTERM or SIGHUP, or until standard output fails; each line is
// flushed as it is written. The demo's mouse is never plugged in or unplugged, and the demo
// reads nothing under /sys and opens nothing under /dev: there it watches nothing and
// prints nothing.
int run_watch(AppState& state) {
  struct Loop {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    bool output_failed = false;
    ~Loop() { g_main_loop_unref(loop); }
  } loop;
  std::unique_ptr<tavrik::HotplugMonitor> monitor;
  if (!state.platform().simulated) {
    auto started = tavrik::HotplugMonitor::start([&loop](const tavrik::HotplugEvent& event) {
      if (!print_json_line(Json(event))) {
        loop.output_failed = true;
        g_main_loop_quit(loop.loop);
      }
    });
    if (!started) return report(started.error());
    monitor = std::move(started).value();
    if (!print_present(state)) return 1;
  }
  auto quit = +[](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_CONTINUE;
  };
  const guint sources[] = {g_unix_signal_add(SIGINT, quit, loop.loop),
                           g_unix_signal_add(SIGTERM, quit, loop.loop),
                           g_unix_signal_add(SIGHUP, quit, loop.loop)};
  g_main_loop_run(loop.loop);
  for (guint source : sources) g_source_remove(source);
  monitor.reset();
  leave_calibration(state);
  return loop.output_failed ? 1 : 0;
}

int run_call(tavrik::cli::Session& session, const std::string& name,
             const std::string& args_argument) {
  Json args = Json::object();
  if (!args_argument.empty()) {
    auto text = tavrik::cli::argument_text(args_argument);
    if (!text) return usage_error("JSON-ARGS: " + text.error());
    auto parsed = tavrik::parse_json_object(
        *text, {.not_an_object = "JSON-ARGS must be a JSON object", .refused = "JSON-ARGS "});
    if (!parsed) {
      report(parsed.error());
      return 2;
    }
    args = std::move(parsed).value();
  }
  auto result = session.call(name, args);
  if (!result) return report(result.error());
  print_json_line(*result);
  return 0;
}

int run_commands() {
  for (const auto& entry : tavrik::command_table().entries()) {
    std::cout << entry.name;
    for (auto key : entry.keys) std::cout << ' ' << key;
    std::cout << '\n';
  }
  return 0;
}

// The command line as GOptionContext reads it: options anywhere, --opt=value, and -- to
// end them; what is left are the words of the subcommand.
struct ParsedLine {
  tavrik::cli::Options options;
  std::optional<uint16_t> demo_model;
  std::optional<std::string> trace_path;
  bool keep_serial = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> words;
  // Options the subcommand reads itself (doctor, selftest, diagnose), in their order.
  std::vector<std::string> unknown_options;
};

struct DemoOption {
  std::optional<uint16_t> model;
  std::string error;
};

gboolean on_demo(const gchar* name, const gchar* value, gpointer data, GError** error) {
  auto* demo = static_cast<DemoOption*>(data);
  const std::string text = value && *value ? std::string(name) + "=" + value : std::string(name);
  auto read = tavrik::demo::read_demo_option(text);
  if (!read || !*read) {
    g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE, "%s",
                read ? read->error().c_str() : "bad --demo");
    return FALSE;
  }
  demo->model = read->value();
  return TRUE;
}

std::optional<int> parse_line(std::vector<std::string> args, ParsedLine& line) {
  // Everything after the first "--" is words, whatever it looks like.
  std::vector<std::string> after;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") {
      after.assign(args.begin() + static_cast<ptrdiff_t>(i) + 1, args.end());
      args.resize(i);
      break;
    }
  }
  // GLib gives an optional value the next word too: a bare --demo is made --demo= so that
  // the subcommand after it stays a word.
  for (auto& arg : args) {
    if (arg == "--demo") arg = "--demo=";
  }
  gchar* device = nullptr;
  gchar* trace = nullptr;
  gchar* profile = nullptr;
  gint active = G_MININT;
  gint brightness = G_MININT;
  gint speed = G_MININT;
  gint mode = G_MININT;
  gboolean keep_serial = FALSE;
  gboolean json = FALSE;
  gboolean hypershift = FALSE;
  gboolean help = FALSE;
  gboolean version = FALSE;
  DemoOption demo;
  const GOptionEntry entries[] = {
      {"device", 0, 0, G_OPTION_ARG_FILENAME, &device, nullptr, nullptr},
      {"trace", 0, 0, G_OPTION_ARG_FILENAME, &trace, nullptr, nullptr},
      {"profile", 0, 0, G_OPTION_ARG_STRING, &profile, nullptr, nullptr},
      {"active", 0, 0, G_OPTION_ARG_INT, &active, nullptr, nullptr},
      {"brightness", 0, 0, G_OPTION_ARG_INT, &brightness, nullptr, nullptr},
      {"speed", 0, 0, G_OPTION_ARG_INT, &speed, nullptr, nullptr},
      {"mode", 0, 0, G_OPTION_ARG_INT, &mode, nullptr, nullptr},
      {"keep-serial", 0, 0, G_OPTION_ARG_NONE, &keep_serial, nullptr, nullptr},
      {"json", 0, 0, G_OPTION_ARG_NONE, &json, nullptr, nullptr},
      {"hypershift", 0, 0, G_OPTION_ARG_NONE, &hypershift, nullptr, nullptr},
      {"help", 'h', 0, G_OPTION_ARG_NONE, &help, nullptr, nullptr},
      {"version", 0, 0, G_OPTION_ARG_NONE, &version, nullptr, nullptr},
      {"demo", 0, G_OPTION_FLAG_OPTIONAL_ARG, G_OPTION_ARG_CALLBACK,
       reinterpret_cast<gpointer>(&on_demo), nullptr, nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  GOptionContext* context = g_option_context_new(nullptr);
  GOptionGroup* group = g_option_group_new("tavrikctl", "", "", &demo, nullptr);
  g_option_group_add_entries(group, entries);
  g_option_context_set_main_group(context, group);
  g_option_context_set_help_enabled(context, FALSE);
  g_option_context_set_ignore_unknown_options(context, TRUE);

  std::vector<gchar*> argv{const_cast<gchar*>("tavrikctl")};
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  gint argc = static_cast<gint>(argv.size()) - 1;
  gchar** argv_data = argv.data();
  GError* error = nullptr;
  const bool parsed = g_option_context_parse(context, &argc, &argv_data, &error);
  g_option_context_free(context);
  auto take = [](gchar*& text) -> std::optional<std::string> {
    if (!text) return std::nullopt;
    std::string value(text);
    g_free(text);
    text = nullptr;
    return value;
  };
  line.options.device = take(device);
  line.trace_path = take(trace);
  line.options.profile = take(profile);
  if (!parsed) {
    const std::string message = error->message;
    g_error_free(error);
    std::cerr << tavrik::escape_for_terminal(message) << '\n';
    return 2;
  }
  if (active != G_MININT) line.options.active = active;
  if (brightness != G_MININT) line.options.brightness = brightness;
  if (speed != G_MININT) line.options.speed = speed;
  if (mode != G_MININT) line.options.mode = mode;
  line.options.json = json;
  line.options.hypershift = hypershift;
  line.keep_serial = keep_serial;
  line.help = help;
  line.version = version;
  line.demo_model = demo.model;
  for (gint i = 1; i < argc; ++i) {
    const std::string word = argv_data[i];
    if (word.size() > 1 && word[0] == '-') line.unknown_options.push_back(word);
    line.words.push_back(word);
  }
  line.words.insert(line.words.end(), after.begin(), after.end());
  return std::nullopt;
}

// Edits (insertions, deletions, substitutions and swaps of neighbours) from a to b.
size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// " (did you mean NAME?)" for the subcommand (or, with `commands`, also the command of
// the table) closest to a mistyped word, else " (see tavrikctl --help)".
std::string did_you_mean(const std::string& word, bool commands) {
  std::vector<std::string_view> names;
  for (const auto& subcommand : tavrik::cli::subcommands()) names.push_back(subcommand.name);
  if (commands) {
    for (const auto& entry : tavrik::command_table().entries()) names.push_back(entry.name);
  }
  // Long words may be off by two; a word too short to be mistyped so far is not.
  const size_t most = word.size() >= 6 ? 2 : word.size() >= 3 ? 1 : 0;
  std::string_view best;
  size_t best_distance = most + 1;
  for (auto name : names) {
    const size_t distance = edit_distance(word, name);
    if (distance < best_distance) {
      best = name;
      best_distance = distance;
    }
  }
  if (best.empty() && word.size() >= 2) {
    // The start of exactly one name.
    for (auto name : names) {
      if (!name.starts_with(word)) continue;
      if (!best.empty()) return " (see tavrikctl --help)";
      best = name;
    }
  }
  if (best.empty()) return " (see tavrikctl --help)";
  return " (did you mean " + std::string(best) + "?)";
}

bool is_setup(const std::string& name) {
  return name == "doctor" || name == "selftest" || name == "diagnose";
}

int run(std::vector<std::string> args) {
  ParsedLine line;
  if (auto status = parse_line(std::move(args), line)) return *status;
  auto& words = line.words;
  const bool setup = !words.empty() && is_setup(words[0]);
  if (!setup && !line.unknown_options.empty()) {
    return usage_error("unknown option " + line.unknown_options.front() +
                       " (see tavrikctl --help)");
  }
  if (line.version && words.empty()) {
    std::cout << "tavrikctl " << TAVRIK_VERSION << '\n';
    return 0;
  }
  if (line.help || (!words.empty() && words[0] == "help")) {
    std::vector<std::string> names(words.begin() + (!words.empty() && words[0] == "help"),
                                   words.end());
    // "call NAME --help" and "help call NAME" are the command's help.
    if (names.size() == 2 && names[0] == "call") names.erase(names.begin());
    if (names.empty()) {
      tavrik::cli::print_usage(std::cout);
      return 0;
    }
    if (!tavrik::cli::print_help(std::cout, names[0])) {
      return usage_error("no subcommand or command is called '" + names[0] + "'" +
                         did_you_mean(names[0], true));
    }
    return 0;
  }
  if (line.keep_serial && !line.trace_path && !(!words.empty() && words[0] == "diagnose")) {
    std::cerr << "--keep-serial goes with --trace FILE\n";
    return 2;
  }
  if (words.empty()) {
    tavrik::cli::print_usage(std::cerr);
    return 2;
  }
  if (words[0] == "completions") {
    return tavrik::cli::run_completions({words.begin() + 1, words.end()});
  }
  if (words[0] == "man-sections" && words.size() == 1) {
    tavrik::cli::print_man_sections(std::cout);
    return 0;
  }
  if (words[0] == "commands" && words.size() == 1) return run_commands();

  auto platform = line.demo_model ? tavrik::demo::demo_platform(*line.demo_model)
                                  : tavrik::Result<tavrik::Platform>(tavrik::Platform::system());
  if (!platform) return report(platform.error());
  if (line.trace_path) {
    tavrik::TraceOptions options;
    options.program = "tavrikctl";
    options.version = TAVRIK_VERSION;
    options.keep_serial = line.keep_serial;
    auto recorder = tavrik::TraceRecorder::create_file(*line.trace_path, std::move(options));
    if (!recorder) return report(recorder.error());
    tavrik::set_session_trace((*recorder)->file());
    platform = tavrik::record_platform(std::move(platform).value(), std::move(recorder).value());
  }
  AppState state(std::move(platform).value());
  tavrik::cli::Session session(state, line.options);
  const std::string& name = words[0];
  std::vector<std::string> rest(words.begin() + 1, words.end());
  if (name == "batch" && rest.empty()) return run_batch(state);
  if (name == "list" && rest.empty()) return run_list(state, line.options.json);
  if (name == "watch" && rest.empty()) return run_watch(state);
  // When no mouse could be reached, the setup checks can tell why.
  const auto pointing_to_doctor = [&session](int status) {
    if (status != 0 && session.connection_failed()) {
      std::cerr << "Run tavrikctl doctor to see what is missing and how to fix it.\n";
    }
    return status;
  };
  if (name == "call" && (rest.size() == 1 || rest.size() == 2)) {
    return pointing_to_doctor(run_call(session, rest[0], rest.size() == 2 ? rest[1] : ""));
  }
  if (setup) {
    std::optional<std::string> device;
    if (line.options.device) {
      auto path = session.device_path();
      if (!path) return report(path.error());
      device = *path;
    }
    if (line.options.json) rest.emplace_back("--json");
    if (line.keep_serial && name == "diagnose") rest.emplace_back("--keep-serial");
    if (name == "doctor") return tavrik::cli::run_doctor(state, rest);
    if (name == "selftest") return tavrik::cli::run_selftest(state, rest, device);
    return tavrik::cli::run_diagnose(state, rest, device);
  }
  for (const char* verb : {"info", "dpi", "polling", "led", "button", "lift", "macro", "profile"}) {
    if (name == verb) return pointing_to_doctor(tavrik::cli::run_verb(session, name, rest));
  }
  if (tavrik::cli::find_subcommand(name)) {
    return usage_error("wrong arguments for " + name + " (see tavrikctl help " + name + ")");
  }
  return usage_error("unknown subcommand '" + name + "'" + did_you_mean(name, false));
}

}  // namespace

int main(int argc, char** argv) {
  // The command table never throws; what is left (out of memory, a failing stream) ends
  // the program with a message instead of an abort. A failed write to standard output (a
  // full disk) fails the run.
  int status = 1;
  try {
    status = run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    std::cerr << "tavrikctl: out of memory\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "tavrikctl: " << tavrik::escape_for_terminal(e.what()) << '\n';
    return 1;
  }
  if (output_failed()) return 1;
  return status;
}
