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
#include <variant>
#include <vector>

#include "action_words.h"
#include "backend/app_state.h"
#include "backend/device_parts/sensor.h"
#include "backend/posix_file.h"
#include "backend/trace/trace.h"
#include "bus_client.h"
#include "cli.h"
#include "codecs/hex_text.h"
#include "codecs/json.h"
#include "codecs/text.h"
#include "codecs/utf8.h"
#include "codecs/value_maps.h"
#include "commands/arg_values.h"
#include "commands/batch_line.h"
#include "commands/command_table.h"
#include "commands/diagnostics.h"
#include "demo/demo.h"
#include "hotplug/hotplug_monitor.h"
#include "payloads.h"
#include "setup_commands.h"

namespace tavrik::cli {

namespace {
// The subcommands run here; the verbs, the setup subcommands and the completions have
// files of their own.
int run_list(Session& session, const Words& words);
int run_call(Session& session, const Words& words);
int run_batch(Session& session, const Words& words);
int run_watch(Session& session, const Words& words);
int run_commands(const Words& words);
int run_help(const Words& words);

template <class Names>
std::vector<std::string> strings(const Names& names) {
  return {names.begin(), names.end()};
}
std::vector<std::string> profile_names() { return strings(accepted_profile_names()); }
std::vector<std::string> rule_profiles() { return {"white", "red", "green", "blue", "cyan"}; }
std::vector<std::string> polling_rates() {
  std::vector<std::string> rates;
  for (const auto& choice : polling_choices()) rates.push_back(std::to_string(choice.hz));
  return rates;
}
std::vector<std::string> keys_and_modifiers() {
  std::vector<std::string> keys = key_names();
  for (const auto& word : modifier_words()) keys.push_back(word + "+");
  return keys;
}
}  // namespace

// The one table of subcommands: to add one, add its entry here with its runner.
const std::vector<Subcommand>& subcommands() {
  static const std::vector<Subcommand> kSubcommands = {
      {"list",
       {"list [--json]"},
       "List supported mice (one line per hidraw node; with --json, their records).",
       {},
       {"--json"},
       SessionRunner{run_list}},
      {"info",
       {"info [--json]"},
       "Show the mouse: model, node, serial, firmware, profiles, flash and battery.",
       {},
       {"--json"},
       SessionRunner{run_info},
       ManPage::kEveryday},
      {"status",
       {"status [--json] [--watch]"},
       "Show the mouse in one line (model, battery, DPI and stage); with --json as the object "
       "status bars read (text, tooltip, class and, with a battery, percentage). --watch "
       "prints a new line whenever that changes, until interrupted: at once while the tavrik "
       "app runs, else from a battery reading every minute. Without a mouse the line says "
       "so (class disconnected).",
       {},
       {"--json", "--watch"},
       SessionRunner{run_status},
       ManPage::kEveryday},
      {"dpi",
       {"dpi [--profile NAME] [--json]", "dpi set X [Y]", "dpi stages DPI... [--active N]"},
       "Show the DPI and the DPI stages of a profile, set the DPI (Y defaults to X), or set "
       "the stages (each DPI or XxY) and the active one, counted from 1 (default 1). DPI "
       "values go from 100 to 25600.",
       {{"", {"set", "stages"}}},
       {"--profile", "--active", "--json"},
       SessionRunner{run_dpi},
       ManPage::kEveryday},
      {"polling",
       {"polling [--profile NAME] [--json]", "polling set HZ"},
       "Show or set the polling rate in Hz: 63, 125, 250, 500 or 1000.",
       {{"", {"set"}}, {"set", {}, polling_rates}},
       {"--profile", "--json"},
       SessionRunner{run_polling},
       ManPage::kEveryday},
      {"led",
       {"led [--profile NAME] [--json]",
        "led set REGION EFFECT [#RRGGBB] [--speed N] [--brightness N] [--mode N]"},
       "Show the lighting, or set a region's effect (off, static with a colour, spectrum, "
       "wave_fixed, wave_clockwise, wave_counter) and brightness (0-255); --mode gives the "
       "effect's parameter as the mouse numbers it. Each line shown is what led set takes.",
       {{"", {"set"}},
        {"set", {}, [] { return strings(led_region_names()); }},
        {"set *", {"off", "static", "spectrum", "wave_fixed", "wave_clockwise", "wave_counter"}}},
       {"--profile", "--speed", "--brightness", "--mode", "--json"},
       SessionRunner{run_led},
       ManPage::kEveryday},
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
       {{"", {"set"}, [] { return strings(button_names()); }},
        {"set", {}, [] { return strings(button_names()); }},
        {"set *",
         {"keyboard", "mouse", "macro", "consumer", "system", "disabled", "dpi_switch",
          "profile_switch", "hypershift_toggle", "scroll_mode_toggle", "custom"}},
        {"set * mouse", {}, [] { return strings(mouse_function_names()); }},
        // Keys, and the modifiers a shortcut starts with ("ctrl+"); the scripts complete
        // the key after a "+" from the same list.
        {"set * keyboard", {}, keys_and_modifiers},
        {"set * macro *", {"fixed", "hold", "toggle", "sequence"}},
        {"set * consumer", {}, consumer_words},
        {"set * system", {"power_down", "sleep", "wake_up"}}},
       {"--hypershift", "--profile", "--json"},
       SessionRunner{run_button},
       ManPage::kEveryday},
      {"lift",
       {"lift [--json]", "lift set MODE"},
       "Show or set the sensor's lift-off mode.",
       {{"", {"set"}}, {"set", {}, [] { return strings(lift_mode_names()); }}},
       {"--json"},
       SessionRunner{run_lift},
       ManPage::kEveryday},
      {"macro",
       {"macro list [--json]", "macro export [FILE]", "macro import FILE"},
       "List the macros, or write or read all of them as the app's All macros YAML (FILE - "
       "or none is standard output or input). An import checks every entry first: a key that "
       "is not a macro ID or a step the mouse would refuse is named, and nothing is written.",
       {{"", {"list", "export", "import"}}},
       {"--json"},
       SessionRunner{run_macro},
       ManPage::kEveryday},
      {"profile",
       {"profile list [--json]", "profile export NAME [FILE]", "profile import NAME FILE",
        "profile create NAME", "profile delete NAME"},
       "List the on-board profiles; write one profile's configuration as the app's Profile "
       "YAML or read it into a profile (FILE - is standard output or input), which must "
       "exist on the mouse; create or delete a profile slot (white, red, green, blue or "
       "cyan: direct is always there).",
       {{"", {"list", "export", "import", "create", "delete"}},
        {"export", {}, profile_names},
        {"import", {}, profile_names},
        {"create", {}, profile_names},
        {"delete", {}, profile_names}},
       {"--json"},
       SessionRunner{run_profile},
       ManPage::kEveryday},
      {"backup",
       {"backup FILE"},
       "Write the whole mouse to one YAML file (FILE - is standard output): the model, every "
       "profile's configuration as the app's Profile YAML, the macros as its All macros YAML, "
       "and the sensor settings. The file is written whole or not at all.",
       {},
       {},
       SessionRunner{run_backup},
       ManPage::kEveryday},
      {"restore",
       {"restore FILE [--yes]"},
       "Put a backup back onto a mouse of its model: shows what it changes (profiles created "
       "or overwritten, macros added or replaced, the sensor settings) and asks first on a "
       "terminal, or goes on with --yes. Slots and macros the file does not hold are kept. "
       "If a write fails, says what was restored and what not.",
       {},
       {"--yes"},
       SessionRunner{run_restore},
       ManPage::kEveryday},
      {"app-profile",
       {"app-profile list [--json]", "app-profile set APP PROFILE", "app-profile remove APP"},
       "List, set or remove the rules of profiles that follow the application: while the "
       "application APP (its Wayland app_id or X11 WM_CLASS class, in any case) has the "
       "focus, direct behaves as stored profile PROFILE (white, red, green, blue or cyan). "
       "Works through the running app, which keeps the rules in "
       "$XDG_CONFIG_HOME/tavrik/app-profiles.yaml.",
       {{"", {"list", "set", "remove"}}, {"set *", {}, rule_profiles}},
       {"--json"},
       SessionRunner{run_app_profile},
       ManPage::kEveryday},
      {"call",
       {"call NAME [JSON-ARGS|@FILE|-]"},
       "Run one command of the command table and print its JSON result. Device commands "
       "first connect to the mouse --device names, or to the first one found.",
       {},
       {},
       SessionRunner{run_call}},
      {"batch",
       {"batch"},
       "Read JSON lines {\"command\": NAME, \"args\": {...}} from standard input and answer "
       "each with one line {\"ok\": RESULT} or {\"error\": \"MESSAGE\"}, in order, against "
       "one shared state. Lines over 1 MiB are answered with an error and skipped. A "
       "calibration started in the batch is stopped when it ends.",
       {},
       {},
       SessionRunner{run_batch}},
      {"watch",
       {"watch"},
       "Print one JSON line {\"event\", \"node\", \"model\", \"serial\", \"productId\", "
       "\"nodes\"} per supported mouse: \"present\" for each one there at the start, then "
       "\"added\" or \"removed\" as mice are plugged in or unplugged, until interrupted. "
       "With --demo it prints nothing.",
       {},
       {},
       SessionRunner{run_watch}},
      {"commands",
       {"commands"},
       "List the command names with their argument keys.",
       {},
       {},
       PlainRunner{run_commands}},
      {"help",
       {"help [SUBCOMMAND|COMMAND]"},
       "Show this help, or the help of one subcommand or command (its arguments, their "
       "types and allowed values).",
       {},
       {},
       PlainRunner{run_help}},
      {"completions",
       {"completions bash|zsh|fish"},
       "Print the completion script for a shell.",
       {{"", {"bash", "zsh", "fish"}}},
       {},
       PlainRunner{run_completions},
       ManPage::kEveryday,
       "completions bash\\fR|\\fBzsh\\fR|\\fBfish"},
      {"doctor",
       {"doctor [--json]"},
       "Check, in order, what a mouse needs (hidraw, the mouse on USB, its nodes, the udev "
       "rule, access, other programs, an answer) and print each verdict with its fix. Exit "
       "status 0 when a supported mouse is reachable and answers.",
       {},
       {"--json"},
       SessionRunner{run_doctor}},
      {"selftest",
       {"selftest [--write [--yes]] [--json]", "selftest --restore FILE [--json]"},
       "Run every read command once and show what works. --write also changes each setting "
       "of profile direct and puts it back, after writing a backup (asks first unless "
       "--yes). --restore puts back everything a --write backup file holds.",
       {},
       {"--write", "--yes", "--restore", "--json"},
       SessionRunner{run_selftest}},
      {"diagnose",
       {"diagnose [--out FILE] [--keep-serial]"},
       "Write a diagnostics report to attach to a bug report (to standard output without "
       "--out). The serial number is replaced unless --keep-serial.",
       {},
       {"--out", "--keep-serial"},
       SessionRunner{run_diagnose}},
      // Prints the manual page's generated sections, for the build.
      {"man-sections",
       {"man-sections"},
       "",
       {},
       {},
       PlainRunner{run_man_sections},
       ManPage::kWritten,
       {},
       true},
  };
  return kSubcommands;
}

// The match is exact and case-sensitive. The pointer refers to the static table, so the caller
// must not free it; null means there is no such subcommand, and print_help then tries the command
// table.
const Subcommand* find_subcommand(std::string_view name) {
  for (const auto& subcommand : subcommands()) {
    if (subcommand.name == name) return &subcommand;
  }
  return nullptr;
}

namespace {

// Words wrapped to `width` columns, each line after the first starting at `indent`.
std::string wrapped(std::string_view text, size_t indent, size_t width = 90) {
  // Starts at the indent because the caller has already written the spaces of the first line.
  std::string out;
  size_t column = indent;
  // Reading with >> splits on any white space, so runs of spaces in the text become one space.
  std::istringstream words{std::string(text)};
  std::string word;
  bool first = true;
  while (words >> word) {
    // The 1 is the space before the word. With width 90 and column 80, a word of 9 letters ends
    // exactly at 90 and stays, and one of 10 moves to the next line. A word longer than a whole
    // line is not split.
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

// Writes a line break between synopsis lines but not after the last one; the break that starts the
// summary's output ends it.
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
  for (const auto& subcommand : subcommands()) {
    if (!subcommand.hidden) print_subcommand(out, subcommand);
  }
  out << "\nArguments that take text also take @FILE (the file's contents) or - (standard "
         "input).\nSee tavrikctl help COMMAND for the arguments of each command.\n";
}

void print_command_help(std::ostream& out, const CommandEntry& entry) {
  out << entry.name << (entry.needs_device ? "" : " (needs no mouse)") << '\n';
  if (entry.keys.empty()) out << "  no arguments\n";
  for (size_t i = 0; i < entry.keys.size(); ++i) {
    out << "  " << entry.keys[i] << ": " << entry.types[i];
    if (const auto* values = arg_values(entry.name, entry.keys[i])) {
      out << ", one of: " << join(values->values, ", ");
    }
    out << '\n';
    for (const auto& line : record_help(entry.name, entry.keys[i])) {
      out << "    " << wrapped(line, 6) << '\n';
    }
  }
}

}  // namespace

bool print_help(std::ostream& out, std::string_view name) {
  if (const auto* subcommand = find_subcommand(name); subcommand && !subcommand->hidden) {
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
  return kExitFailure;
}

int failure(const std::string& message) {
  std::cerr << kErrorPrefix << escape_for_terminal(message) << '\n';
  return kExitFailure;
}

int usage_error(const std::string& message) {
  std::cerr << kErrorPrefix << escape_for_terminal(message) << '\n';
  return kExitUsage;
}

int wrong_arguments(std::string_view subcommand) {
  const std::string name(subcommand);
  return usage_error("wrong arguments for " + name + " (see tavrikctl help " + name + ")");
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

Session::Session(AppState& state, Options options) : state_(state), options_(std::move(options)) {}

Session::~Session() = default;

bool Session::may_use_bus() const {
  // The demo's mouse is in this process; a trace records the reports this process
  // exchanges, so it exchanges them itself.
  return !options_.direct && !state_.platform().simulated && !state_.platform().trace;
}

BusClient* Session::bus() {
  if (!bus_opened_) {
    bus_opened_ = true;
    if (may_use_bus()) bus_ = BusClient::connect();
  }
  return bus_.get();
}

bool Session::route_through_app(const MouseStatus& app_mouse) {
  route_decided_ = true;
  routed_ = false;
  if (!bus() || !app_mouse.connected) return false;
  // The mouse tavrikctl would open itself, by the same rules (--device or the first found).
  auto path = device_path();
  auto discovered = state_.platform().discover();
  if (!path || !discovered) return false;
  const auto chosen = std::find_if(discovered->begin(), discovered->end(),
                                   [&](const DeviceSummary& d) { return d.path == *path; });
  if (chosen == discovered->end() || !app_holds_mouse(app_mouse, *chosen, *discovered)) {
    return false;
  }
  routed_ = true;
  app_mouse_ = app_mouse;
  return true;
}

BusClient* Session::app() {
  if (!route_decided_) {
    route_decided_ = true;
    if (BusClient* client = bus()) {
      if (auto mouse = client->mouse()) route_through_app(*mouse);
    }
  }
  return routed_ ? bus_.get() : nullptr;
}

Status Session::connect() {
  if (connected_ || app()) return ok_status();
  TAVRIK_ASSIGN_OR_RETURN(auto path, device_path());
  auto connected = command_table().dispatch(state_, "connect_device", Json{{"path", path}});
  if (!connected) {
    connection_failed_ = true;
    return std::move(connected).take_error();
  }
  connected_ = true;
  connected_state_ = std::move(connected).value();
  return ok_status();
}

void Session::disconnect() {
  if (auto guard = state_.device_mutex().lock()) state_.device_slot().reset();
  connected_ = false;
  connected_state_ = Json();
}

std::string Session::mouse_description() {
  // What the app tells is shown as data, as a device's text is.
  if (app()) {
    return "the " + escape_for_terminal(app_mouse_.model) + " at " +
           escape_for_terminal(app_mouse_.device_path);
  }
  auto guard = state_.device_mutex().lock();
  if (!guard || !state_.device_slot()) return "the connected mouse";
  const auto& s = state_.device_slot()->summary();
  return "the " + s.supportedName + " at " + escape_for_terminal(s.path);
}

Result<Json> Session::call(std::string_view name, const Json& args) {
  const auto& table = command_table();
  const CommandEntry* entry = table.find(name);
  if (entry) TAVRIK_RETURN_IF_ERROR(check_arg_values(*entry, args));
  if (entry) {
    if (BusClient* client = app()) {
      if (auto answer = client->call(name, args)) return std::move(*answer);
      // Nothing ran: the app has left the bus (or the arguments cannot travel), and from
      // here on this process talks to the mouse itself.
      routed_ = false;
    }
  }
  if (entry && entry->needs_device) TAVRIK_RETURN_IF_ERROR(connect());
  return table.dispatch(state_, name, args);
}

namespace {

// Whether standard output took everything written so far; a full disk or a closed pipe
// is an error.
bool output_failed() {
  std::cout.flush();
  if (std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout)) return false;
  const int error = errno;
  std::cerr << kErrorPrefix << "could not write to standard output"
            << (error ? std::string(": ") + std::strerror(error) : std::string()) << '\n';
  return true;
}

// One JSON value as a line of output, flushed: the results of call, the answers of batch and
// the events of watch. Device text inside (serials, names) cannot drive the terminal.
bool print_json_line(const Json& value) {
  // Flushed per line so that a program reading from a pipe gets each answer or event at once. The
  // return value lets the loops of batch and watch stop when nobody can read them any more.
  std::cout << tavrik::dump_json_for_terminal(value) << '\n' << std::flush;
  return static_cast<bool>(std::cout);
}

// Leaves driver mode if a command of this process put the mouse there (a calibration),
// as the app does when it closes.
void leave_calibration(AppState& state) {
  if (auto left = leave_driver_mode(state); !left) {
    failure("could not put the mouse back into normal mode: " + left.error());
  }
}

// A line over the limit is answered with an error and skipped; a read error ends the batch
// with a message and a failing status, so that a script can tell. While the app holds the
// mouse, each line's command runs in the app; a calibration the batch started there is
// stopped when it ends, as it is here.
int run_batch(Session& session, const Words& words) {
  if (!words.empty()) return wrong_arguments("batch");
  AppState& state = session.state();
  bool calibrating_in_app = false;
  const tavrik::BatchRunner run = [&](const std::string& command,
                                      const Json& args) -> Result<Json> {
    if (BusClient* app = command_table().find(command) ? session.app() : nullptr) {
      if (auto answer = app->call(command, args)) {
        if (*answer && command == "start_sensor_calibration") calibrating_in_app = true;
        if (*answer && command == "stop_sensor_calibration") calibrating_in_app = false;
        return std::move(*answer);
      }
    }
    return command_table().dispatch(state, command, args);
  };
  BatchLineReader reader([](char* buffer, size_t size) { return ::read(0, buffer, size); });
  std::string line;
  int status = kExitOk;
  for (;;) {
    auto read = reader.next(line);
    if (!read) {
      status = failure("could not read standard input: " + read.error());
      break;
    }
    if (*read == tavrik::BatchLineReader::Kind::kEnd) break;
    const Json answer = *read == tavrik::BatchLineReader::Kind::kTooLong
                            ? tavrik::answer_overlong_line()
                            : tavrik::answer_batch_line(line, run);
    if (!print_json_line(answer)) break;
  }
  if (BusClient* app = calibrating_in_app ? session.app() : nullptr) {
    auto stopped = app->call("stop_sensor_calibration", Json::object());
    if (stopped && !*stopped) {
      failure("could not put the mouse back into normal mode: " + stopped->error());
    }
  }
  leave_calibration(state);
  return status;
}

int run_list(Session& session, const Words& words) {
  if (!words.empty()) return wrong_arguments("list");
  auto devices = session.state().platform().discover();
  if (!devices) return report(devices.error());
  if (session.options().json) return print_json_line(Json(*devices)) ? kExitOk : kExitFailure;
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
  return kExitOk;
}

// The mice present now, one "present" event each, grouped by mouse as the watcher groups
// them (the first node of each in discovery order is its preferred one).
bool print_present(AppState& state) {
  // False is kept for failed output. A failed discovery counts as no mice present, and the watch
  // goes on.
  auto devices = state.platform().discover();
  if (!devices) return true;
  std::vector<tavrik::HotplugEvent> mice;
  for (const auto& device : *devices) {
    // Nodes that share a probeGroup belong to one mouse: two nodes with the same group give one
    // event whose nodes list holds both paths.
    auto it = std::find_if(mice.begin(), mice.end(), [&](const tavrik::HotplugEvent& event) {
      return event.device.probeGroup == device.probeGroup;
    });
    if (it == mice.end()) {
      // The kind is only a filler, as the "event" text is replaced by "present" before printing.
      // The nodes list starts empty because the push below adds this first path as well.
      mice.push_back(tavrik::HotplugEvent{tavrik::HotplugEvent::Kind::kAdded, device, {}});
      // push_back may move the elements, so the iterator is taken anew.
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
int run_watch(Session& session, const Words& words) {
  if (!words.empty()) return wrong_arguments("watch");
  AppState& state = session.state();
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
    if (!print_present(state)) return kExitFailure;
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
  return loop.output_failed ? kExitFailure : kExitOk;
}

int run_call(Session& session, const Words& words) {
  if (words.empty() || words.size() > 2) return wrong_arguments("call");
  Json args = Json::object();
  if (words.size() == 2) {
    auto text = argument_text(words[1]);
    if (!text) return usage_error("JSON-ARGS: " + text.error());
    auto parsed = parse_json_object(
        *text, {.not_an_object = "JSON-ARGS must be a JSON object", .refused = "JSON-ARGS "});
    if (!parsed) {
      report(parsed.error());
      return kExitUsage;
    }
    args = std::move(parsed).value();
  }
  auto result = session.call(words[0], args);
  if (!result) return report(result.error());
  print_json_line(*result);
  return kExitOk;
}

int run_commands(const Words& words) {
  if (!words.empty()) return wrong_arguments("commands");
  for (const auto& entry : command_table().entries()) {
    std::cout << entry.name;
    for (auto key : entry.keys) std::cout << ' ' << key;
    std::cout << '\n';
  }
  return kExitOk;
}

// The command line as GOptionContext reads it: options anywhere, --opt=value, and -- to
// end them; what is left are the words of the subcommand.
struct ParsedLine {
  Options options;
  std::optional<uint16_t> demo_model;
  std::optional<std::string> trace_path;
  bool help = false;
  bool version = false;
  std::vector<std::string> words;
  // Words that look like options but are none, in their order.
  std::vector<std::string> unknown_options;
  // The options given that only some subcommands take.
  std::vector<std::string_view> own_options;
};

// Filled by on_demo, which gets it as the user data of the option group. model stays empty when
// --demo is absent.
struct DemoOption {
  std::optional<uint16_t> model;
  std::string error;
};

gboolean on_demo(const gchar* name, const gchar* value, gpointer data, GError** error) {
  auto* demo = static_cast<DemoOption*>(data);
  const std::string text = value && *value ? std::string(name) + "=" + value : std::string(name);
  auto read = demo::read_demo_option(text);
  if (!read || !*read) {
    g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE, "%s",
                read ? read->error().c_str() : "bad --demo");
    return FALSE;
  }
  demo->model = read->value();
  return TRUE;
}

// Where an option's value lands in the parsed line.
using TextSlot = std::optional<std::string>& (*)(ParsedLine&);
using NumberSlot = std::optional<int>& (*)(ParsedLine&);
using FlagSlot = bool& (*)(ParsedLine&);
// --demo[=MODEL], read by on_demo.
struct DemoSlot {};

// Who takes an option: every subcommand, and --help lists it with what it does; any
// subcommand, which reads it or not (its synopsis shows it); or only the subcommands that
// list it, any other refusing it.
enum class OptionScope { kGeneral, kAny, kOwn };

// One option of the line: the parser's entries, the help's list of options (and so the
// manual page and the completions) and the refusal of another subcommand's option all come
// from this table.
struct LineOption {
  std::string_view name;      // "--device"
  std::string_view argument;  // "PATH|SERIAL|MODEL"; "[=MODEL]" if it may be left out; "" a flag
  std::variant<TextSlot, NumberSlot, FlagSlot, DemoSlot> slot;
  OptionScope scope = OptionScope::kAny;
  std::string_view summary = {};  // for the general ones
  bool file = false;              // the value is a file name (taken as the system gives it)
  char short_name = 0;
};

// Where an option's value lands: a field of the options, or of the parsed line itself.
template <auto Field>
auto& option_field(ParsedLine& line) {
  return line.options.*Field;
}
template <auto Field>
auto& line_field(ParsedLine& line) {
  return line.*Field;
}

const std::vector<LineOption>& line_options() {
  using enum OptionScope;
  static const std::vector<LineOption> kOptions = {
      {"--device", "PATH|SERIAL|MODEL", TextSlot{&option_field<&Options::device>}, kGeneral,
       "The mouse to talk to: its hidraw node, its serial number (serial:SERIAL for any "
       "serial, also one that starts with /) or its model (a name as list shows it, or the "
       "product id such as 00ab). A model that more than one mouse matches is refused, "
       "with their serials and nodes. Default: the first one found.",
       true},
      {"--demo", "[=MODEL]", DemoSlot{}, kGeneral,
       "Talk to a simulated mouse inside tavrikctl instead of real ones (MODEL 0099, 00aa or "
       "00ab; default 00ab). No root needed."},
      {"--trace", "FILE", TextSlot{&line_field<&ParsedLine::trace_path>}, kGeneral,
       "Record every report exchanged with the mouse and every command run in FILE, one JSON "
       "line each, to send with a bug report. The mouse's serial number is replaced by X's "
       "unless --keep-serial is given too.",
       true},
      {"--direct", "", FlagSlot{&option_field<&Options::direct>}, kGeneral,
       "Open the mouse even while the tavrik app runs and holds it. Otherwise tavrikctl asks "
       "the app, over the session bus, to run each command for it, in turn with the app's "
       "own; it opens the mouse itself (under the lock other programs wait on) only when the "
       "app is not running or holds another mouse. --demo and --trace always open it "
       "themselves."},
      {"--profile", "NAME", TextSlot{&option_field<&Options::profile>}, kGeneral,
       "The on-board profile a verb works on (default direct)."},
      {"--json", "", FlagSlot{&option_field<&Options::json>}, kGeneral,
       "Print the result as JSON instead of text."},
      {"--help", "", FlagSlot{&line_field<&ParsedLine::help>}, kGeneral,
       "Show the help (of a subcommand when one is given).", false, 'h'},
      {"--version", "", FlagSlot{&line_field<&ParsedLine::version>}, kGeneral, "Show the version."},
      {"--active", "N", NumberSlot{&option_field<&Options::active>}},
      {"--brightness", "N", NumberSlot{&option_field<&Options::brightness>}},
      {"--speed", "N", NumberSlot{&option_field<&Options::speed>}},
      {"--mode", "N", NumberSlot{&option_field<&Options::mode>}},
      {"--keep-serial", "", FlagSlot{&option_field<&Options::keep_serial>}},
      {"--hypershift", "", FlagSlot{&option_field<&Options::hypershift>}},
      {"--write", "", FlagSlot{&option_field<&Options::write>}, kOwn},
      {"--yes", "", FlagSlot{&option_field<&Options::yes>}, kOwn},
      {"--watch", "", FlagSlot{&option_field<&Options::watch>}, kOwn},
      {"--restore", "FILE", TextSlot{&option_field<&Options::restore>}, kOwn, {}, true},
      {"--out", "FILE", TextSlot{&option_field<&Options::out>}, kOwn, {}, true},
  };
  return kOptions;
}

}  // namespace

const std::vector<OptionHelp>& option_help() {
  static const std::vector<OptionHelp> kHelp = [] {
    std::vector<OptionHelp> help;
    for (const auto& option : line_options()) {
      if (option.scope == OptionScope::kGeneral) {
        help.push_back({option.name, option.argument, option.summary});
      }
    }
    return help;
  }();
  return kHelp;
}

namespace {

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
  const auto& options = line_options();
  // GLib gives an optional value the next word too: a bare --demo is made --demo= so that
  // the subcommand after it stays a word.
  for (auto& arg : args) {
    for (const auto& option : options) {
      if (option.argument.starts_with('[') && arg == option.name) arg += "=";
    }
  }
  // What GLib fills in, one an option; a number not given stays G_MININT.
  struct Value {
    gchar* text = nullptr;
    gint number = G_MININT;
    gboolean flag = FALSE;
  };
  std::vector<Value> values(options.size());
  std::vector<GOptionEntry> entries;
  for (size_t i = 0; i < options.size(); ++i) {
    const LineOption& option = options[i];
    GOptionEntry entry{option.name.data() + 2, option.short_name, 0,      G_OPTION_ARG_NONE,
                       &values[i].flag,        nullptr,           nullptr};
    if (std::holds_alternative<TextSlot>(option.slot)) {
      entry.arg = option.file ? G_OPTION_ARG_FILENAME : G_OPTION_ARG_STRING;
      entry.arg_data = &values[i].text;
    } else if (std::holds_alternative<NumberSlot>(option.slot)) {
      entry.arg = G_OPTION_ARG_INT;
      entry.arg_data = &values[i].number;
    } else if (std::holds_alternative<DemoSlot>(option.slot)) {
      entry.flags = G_OPTION_FLAG_OPTIONAL_ARG;
      entry.arg = G_OPTION_ARG_CALLBACK;
      entry.arg_data = reinterpret_cast<gpointer>(&on_demo);
    }
    entries.push_back(entry);
  }
  entries.push_back({nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr});
  DemoOption demo;
  GOptionContext* context = g_option_context_new(nullptr);
  GOptionGroup* group = g_option_group_new("tavrikctl", "", "", &demo, nullptr);
  g_option_group_add_entries(group, entries.data());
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
  for (size_t i = 0; i < options.size(); ++i) {
    const LineOption& option = options[i];
    bool given = false;
    if (const auto* text = std::get_if<TextSlot>(&option.slot)) {
      given = values[i].text != nullptr;
      if (given) (*text)(line) = std::string(values[i].text);
      g_free(values[i].text);
    } else if (const auto* number = std::get_if<NumberSlot>(&option.slot)) {
      given = values[i].number != G_MININT;
      if (given) (*number)(line) = values[i].number;
    } else if (const auto* flag = std::get_if<FlagSlot>(&option.slot)) {
      given = values[i].flag != FALSE;
      (*flag)(line) = given;
    }
    if (given && option.scope == OptionScope::kOwn) line.own_options.push_back(option.name);
  }
  if (!parsed) {
    const std::string message = error->message;
    g_error_free(error);
    std::cerr << escape_for_terminal(message) << '\n';
    return kExitUsage;
  }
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
  for (const auto& subcommand : subcommands()) {
    if (!subcommand.hidden) names.push_back(subcommand.name);
  }
  if (commands) {
    for (const auto& entry : command_table().entries()) names.push_back(entry.name);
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

// The first option of the line that its subcommand does not take: one that is none, or one
// that only other subcommands take.
std::optional<std::string> refused_option(const ParsedLine& line, const Subcommand* subcommand) {
  if (!line.unknown_options.empty()) return line.unknown_options.front();
  for (auto option : line.own_options) {
    if (!subcommand || std::find(subcommand->options.begin(), subcommand->options.end(), option) ==
                           subcommand->options.end()) {
      return std::string(option);
    }
  }
  return std::nullopt;
}

bool takes(const Subcommand* subcommand, std::string_view option) {
  return subcommand && std::find(subcommand->options.begin(), subcommand->options.end(), option) !=
                           subcommand->options.end();
}

// The help of the names after help (or beside --help): the usage, a subcommand's or a
// command's; "call NAME" is the command's.
int run_help(const Words& words) {
  Words names = words;
  if (names.size() == 2 && names[0] == "call") names.erase(names.begin());
  if (names.empty()) {
    print_usage(std::cout);
    return kExitOk;
  }
  if (!print_help(std::cout, names[0])) {
    return usage_error("no subcommand or command is called '" + names[0] + "'" +
                       did_you_mean(names[0], true));
  }
  return kExitOk;
}

// The session's platform: the system's, or with --demo a simulated mouse; recorded with
// --trace.
Result<Platform> session_platform(const ParsedLine& line) {
  auto platform = line.demo_model ? demo::demo_platform(*line.demo_model)
                                  : Result<Platform>(Platform::system());
  if (!platform || !line.trace_path) return platform;
  TraceOptions options;
  options.program = "tavrikctl";
  options.version = TAVRIK_VERSION;
  options.keep_serial = line.options.keep_serial;
  auto recorder = TraceRecorder::create_file(*line.trace_path, std::move(options));
  if (!recorder) return std::move(recorder).take_error();
  set_session_trace((*recorder)->file());
  return record_platform(std::move(platform).value(), std::move(recorder).value());
}

int run(std::vector<std::string> args) {
  ParsedLine line;
  if (auto status = parse_line(std::move(args), line)) return *status;
  const Words& words = line.words;
  const Subcommand* subcommand = words.empty() ? nullptr : find_subcommand(words[0]);
  if (auto option = refused_option(line, subcommand)) {
    return usage_error("unknown option " + *option + " (see tavrikctl --help)");
  }
  if (line.version && words.empty()) {
    std::cout << "tavrikctl " << TAVRIK_VERSION << '\n';
    return kExitOk;
  }
  // --help, and help, come before every other check of the line.
  const bool help_word = subcommand && subcommand->name == "help";
  if (line.help || help_word) return run_help(Words(words.begin() + help_word, words.end()));
  if (line.options.keep_serial && !line.trace_path && !takes(subcommand, "--keep-serial")) {
    std::cerr << "--keep-serial goes with --trace FILE\n";
    return kExitUsage;
  }
  if (words.empty()) {
    print_usage(std::cerr);
    return kExitUsage;
  }
  if (!subcommand) {
    return usage_error("unknown subcommand '" + words[0] + "'" + did_you_mean(words[0], false));
  }
  const Words rest(words.begin() + 1, words.end());
  if (const auto* plain = std::get_if<PlainRunner>(&subcommand->run)) return (*plain)(rest);

  auto platform = session_platform(line);
  if (!platform) return report(platform.error());
  AppState state(std::move(platform).value());
  Session session(state, line.options);
  const int status = std::get<SessionRunner>(subcommand->run)(session, rest);
  // When no mouse could be reached, the setup checks can tell why.
  if (status != kExitOk && session.connection_failed()) {
    std::cerr << "Run tavrikctl doctor to see what is missing and how to fix it.\n";
  }
  return status;
}

}  // namespace

}  // namespace tavrik::cli

int main(int argc, char** argv) {
  // The command table never throws; what is left (out of memory, a failing stream) ends
  // the program with a message instead of an abort. A failed write to standard output (a
  // full disk) fails the run.
  int status = tavrik::cli::kExitFailure;
  try {
    status = tavrik::cli::run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    return tavrik::cli::failure("out of memory");
  } catch (const std::exception& e) {
    return tavrik::cli::failure(e.what());
  }
  if (tavrik::cli::output_failed()) return tavrik::cli::kExitFailure;
  return status;
}
