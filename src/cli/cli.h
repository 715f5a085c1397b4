// SPDX-License-Identifier: GPL-3.0-or-later
// What tavrikctl's subcommands share: the options, the table of subcommands that the usage
// text, the help, the shell completions and the manual page are made from, and the call of
// one command of the command table on the chosen mouse.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
};

// One subcommand: its synopsis lines, what it does, and the words that may follow it (its
// own subcommands), for the usage text, the help, the completions and the manual page.
struct Subcommand {
  std::string_view name;
  std::vector<std::string_view> synopsis;  // after "tavrikctl "
  std::string_view summary;
  std::vector<std::string_view> words;
  std::vector<std::string_view> options;
};
const std::vector<Subcommand>& subcommands();
const Subcommand* find_subcommand(std::string_view name);

// The options every subcommand takes, with what they do: {"--device PATH|SERIAL|MODEL", ...}.
struct OptionHelp {
  std::string_view name;
  std::string_view argument;  // empty for a flag
  std::string_view summary;
};
const std::vector<OptionHelp>& option_help();

// Runs the commands of the command table for the verbs.
class Session {
 public:
  Session(AppState& state, Options options) : state_(state), options_(std::move(options)) {}

  // The command's result; device commands connect to the chosen mouse first (once).
  // Values outside an argument's table are refused with the allowed ones listed.
  Result<Json> call(std::string_view name, const Json& args);
  // The path of the mouse --device names, or of the first one found. A name that
  // matches more than one mouse is refused, listing them.
  Result<std::string> device_path();
  // Whether no mouse could be found or talked to (not one --device names wrongly): the
  // setup checks can say why.
  bool connection_failed() const { return connection_failed_; }

  AppState& state() { return state_; }
  const Options& options() const { return options_; }
  // The profile a verb works on: --profile, else "direct".
  std::string profile() const { return options_.profile.value_or("direct"); }

 private:
  AppState& state_;
  Options options_;
  bool connected_ = false;
  bool connection_failed_ = false;
};

// The most an argument's text may hold: as much as a batch line (the YAML reader then
// takes at most kMaxYamlLength of it).
constexpr size_t kMaxArgumentBytes = size_t{1} << 20;

// Text of an argument that may name a file ("@FILE") or standard input ("-"). The file must
// be a regular one (a FIFO or a device is refused unopened); more than kMaxArgumentBytes,
// from either, is refused.
Result<std::string> argument_text(const std::string& argument);

// Prints the error escaped for the terminal and gives exit status 1.
int report(const std::string& message);
// Prints "tavrikctl: MESSAGE" and gives exit status 2 (a usage error).
int usage_error(const std::string& message);

// The verbs; `args` are the words after the verb's name.
int run_verb(Session& session, std::string_view verb, const std::vector<std::string>& args);

// Help for one subcommand or one command of the command table; false when `name` is
// neither.
bool print_help(std::ostream& out, std::string_view name);

// Shell completion scripts, and the manual page's generated sections.
int run_completions(const std::vector<std::string>& args);
void print_man_sections(std::ostream& out);

}  // namespace tavrik::cli
