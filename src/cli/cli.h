// SPDX-License-Identifier: GPL-3.0-or-later
// What tavrikctl's subcommands share: the options, the table of subcommands that dispatch,
// the usage text, the help, the shell completions and the manual page are made from, and
// the call of one command of the command table on the chosen mouse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app_status.h"
#include "backend/app_state.h"
#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik::cli {

struct Options {
  std::optional<std::string> device;   // --device: a hidraw path, a serial or a model
  std::optional<std::string> profile;  // --profile: the on-board profile a verb works on
  std::optional<int> active;           // --active: the active DPI stage, from 1
  std::optional<int> brightness;       // --brightness
  std::optional<int> speed;            // --speed
  std::optional<int> mode;             // --mode: an LED effect's parameter
  bool hypershift = false;             // --hypershift
  bool json = false;                   // --json
  bool keep_serial = false;            // --keep-serial: in the trace, and diagnose's report
  bool direct = false;                 // --direct: open the mouse even while the app holds it
  // The setup subcommands' own options, refused for any subcommand that does not list them.
  bool write = false;                  // --write (selftest)
  bool yes = false;                    // --yes (selftest)
  bool watch = false;                  // --watch (status)
  std::optional<std::string> restore;  // --restore FILE (selftest)
  std::optional<std::string> out;      // --out FILE (diagnose)
};

// Exit statuses: success, a failure (of the command, the mouse or the output), and wrong
// usage (a refused word, option or value).
enum ExitStatus : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// What starts an error message of tavrikctl's own (not one the command table gives).
inline constexpr std::string_view kErrorPrefix = "tavrikctl: ";

class Session;
class BusClient;
using Words = std::vector<std::string>;

// How a subcommand runs, on the words after its name: without a mouse (the state is never
// made), or with the session, whose state --demo and --trace have set up.
using PlainRunner = int (*)(const Words& words);
using SessionRunner = int (*)(Session& session, const Words& words);
using Runner = std::variant<PlainRunner, SessionRunner>;

// How the manual page describes a subcommand: generated among the everyday subcommands, or
// written by hand in packaging/man/tavrikctl.1.in.
enum class ManPage { kEveryday, kWritten };

// What the completions offer for a word after a subcommand's name: `after` is the words
// between the name and it ("*" stands for any word), the candidates are `words` and what
// `more` reads from the value tables.
struct WordRule {
  std::string_view after;
  std::vector<std::string_view> words;
  std::vector<std::string> (*more)() = nullptr;
};

// One subcommand: its synopsis lines, what it does, the words that may follow it, its
// options and its runner: dispatch, the usage text, the help, the completions, the manual
// page and the did-you-mean of a mistyped name all read this.
struct Subcommand {
  std::string_view name;
  std::vector<std::string_view> synopsis;  // after "tavrikctl "
  std::string_view summary;
  std::vector<WordRule> completion;
  // The options it reads, offered by the completions after it; of the options only some
  // subcommands take (--write, --yes, --watch, --restore, --out), the only ones it accepts.
  std::vector<std::string_view> options;
  Runner run;
  ManPage man = ManPage::kWritten;
  std::string_view man_synopsis = {};  // roff for the page, when the synopsis is not enough
  bool hidden = false;                 // for the build only: in no help, completion or page
};
const std::vector<Subcommand>& subcommands();
// The subcommand called `name`, hidden ones too.
const Subcommand* find_subcommand(std::string_view name);

// The options every subcommand takes, with what they do: {"--device PATH|SERIAL|MODEL", ...}.
struct OptionHelp {
  std::string_view name;
  std::string_view argument;  // empty for a flag
  std::string_view summary;
};
const std::vector<OptionHelp>& option_help();

// Runs the commands of the command table for the verbs: through the running app when it
// holds the chosen mouse (over the session bus, and tavrikctl opens nothing), else on the
// mouse itself.
class Session {
 public:
  Session(AppState& state, Options options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The command's result; device commands connect to the chosen mouse first (once).
  // Values outside an argument's table are refused with the allowed ones listed.
  Result<Json> call(std::string_view name, const Json& args);
  // The path of the mouse --device names, or of the first one found. A name that
  // matches more than one mouse is refused, listing them.
  Result<std::string> device_path();
  // Connects to that mouse (once); nothing to do while the app holds it.
  Status connect();
  // Lets go of the mouse this process connected to, if any; the next command connects
  // again.
  void disconnect();
  // Whether no mouse could be found or talked to (not one --device names wrongly): the
  // setup checks can say why.
  bool connection_failed() const { return connection_failed_; }

  // The running app, when the commands go through it: it is on the session bus and holds
  // the mouse tavrikctl chose, and neither --direct, --demo nor --trace was given. Decided
  // at the first use; nothing after the app has left the bus.
  BusClient* app();
  // The bus client, also when the app holds another mouse or none (nothing without a
  // bus, and with --direct, --demo or --trace).
  BusClient* bus();
  // Whether the app's mouse, as its properties tell it, is the one tavrikctl chose; then
  // app() gives it from now on, else nothing.
  bool route_through_app(const MouseStatus& app_mouse);
  // The DeviceState (profile "direct") this process read when it connected, null before.
  const Json& connected_state() const { return connected_state_; }
  // The app's mouse as its properties told it when the commands were routed through it.
  const MouseStatus& app_mouse() const { return app_mouse_; }
  // "the Razer Basilisk V3 Pro (wireless) at /dev/hidraw0", for a question to the user.
  std::string mouse_description();

  AppState& state() { return state_; }
  const Options& options() const { return options_; }
  // The profile a verb works on: --profile, else "direct".
  std::string profile() const { return options_.profile.value_or("direct"); }

 private:
  bool may_use_bus() const;
  AppState& state_;
  Options options_;
  bool connected_ = false;
  bool connection_failed_ = false;
  Json connected_state_;
  bool bus_opened_ = false;
  std::unique_ptr<BusClient> bus_;
  bool route_decided_ = false;
  bool routed_ = false;
  MouseStatus app_mouse_;
};

// The most an argument's text may hold: as much as a batch line (the YAML reader then
// takes at most kMaxYamlLength of it).
constexpr size_t kMaxArgumentBytes = size_t{1} << 20;

// Text of an argument that may name a file ("@FILE") or standard input ("-"). The file must
// be a regular one (a FIFO or a device is refused unopened); more than kMaxArgumentBytes,
// from either, is refused.
Result<std::string> argument_text(const std::string& argument);

// Prints the error escaped for the terminal and gives kExitFailure.
int report(const std::string& message);
// Prints "tavrikctl: MESSAGE" and gives kExitFailure.
int failure(const std::string& message);
// Prints "tavrikctl: MESSAGE" and gives kExitUsage.
int usage_error(const std::string& message);
// The usage error of words a subcommand does not take.
int wrong_arguments(std::string_view subcommand);

// The everyday verbs (verbs.cpp); `words` are the words after the verb's name.
int run_info(Session& session, const Words& words);
int run_dpi(Session& session, const Words& words);
int run_polling(Session& session, const Words& words);
int run_led(Session& session, const Words& words);
int run_button(Session& session, const Words& words);
int run_lift(Session& session, const Words& words);
int run_macro(Session& session, const Words& words);
int run_profile(Session& session, const Words& words);
// The whole mouse in one file (backup.cpp).
int run_backup(Session& session, const Words& words);
int run_restore(Session& session, const Words& words);

// What the verbs share with the whole-mouse file: the text of a file a verb reads (a path,
// @PATH, or - for standard input); the operations of a Macro YAML value, by the Macros
// section's rules; whether the mouse would take every step (else which one, and why); a
// key of the all-macros mapping read as a macro ID; the comment naming a keyboard step's key.
Result<std::string> imported_file_text(const std::string& word);
Result<Json> operations_from_value(const Json& value);
Status check_macro_steps(const Json& operations);
std::optional<uint16_t> macro_id_from_key(const std::string& key);
std::string key_comment(const Json& object, const std::string& key);
// The mouse in one line or, with --json, as status bars read it; with --watch a new one
// at every change (status_command.cpp).
int run_status(Session& session, const Words& words);
// The rules of profiles that follow the application, in the running app (app_profile_command.cpp).
int run_app_profile(Session& session, const Words& words);

// Help for one subcommand or one command of the command table; false when `name` is
// neither.
bool print_help(std::ostream& out, std::string_view name);

// Shell completion scripts, and the manual page's generated sections.
int run_completions(const Words& words);
int run_man_sections(const Words& words);
void print_man_sections(std::ostream& out);

}  // namespace tavrik::cli
