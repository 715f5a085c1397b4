// SPDX-License-Identifier: GPL-3.0-or-later
// The whole mouse in one document: every stored profile's configuration (as a profile
// bundle), direct's, the macros (keyed by decimal ID, as the all-macros text keys them),
// the sensor settings, the model and a version. Taking one from the mouse and putting one
// back run through the command table; what a restore changes is worked out first, as a plan
// that compares the document with the mouse's own, so that it can be shown and confirmed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik {

// The document's version; a reader refuses a newer one.
inline constexpr int kMouseBackupVersion = 1;

// Refuses a version this program cannot read; a missing or mistyped one is no backup.
Status check_backup_version(const Json& document);
// Refuses a document of another model than the mouse's, naming both.
Status check_backup_model(const Json& document, const Json& mouse);

// A profile bundle as the document holds it: read as a bundle (its errors name the key)
// and written back, with every `profile` inside it set to `slot`.
Result<Json> normalized_bundle(const Json& bundle, const std::string& slot);
// The sensor settings as the document holds them: liftMode, paramA (8 values), paramB (0
// or 5 values). Other keys of a SensorState are left out.
Result<Json> normalized_sensor(const Json& sensor);

// One command of a restore: the command table's name and arguments.
struct RestoreCall {
  std::string command;
  Json args;
};

// One step of a restore as it is reported: what it restores ("profile red", "macro 1",
// "the sensor settings", "slot red") and the commands that do it.
struct RestoreStep {
  std::string what;
  std::vector<RestoreCall> calls;
};

// What a restore changes, by kind, and the steps that do it, in the order they run: the
// missing slots created, the macros written, the profiles written, then the sensor.
struct RestorePlan {
  std::vector<std::string> profiles_created;
  std::vector<std::string> profiles_overwritten;
  std::vector<std::string> profiles_unchanged;
  std::vector<std::string> macros_added;     // decimal IDs
  std::vector<std::string> macros_replaced;  // stored under that ID, different
  std::vector<std::string> macros_unchanged;
  std::vector<std::string> macros_kept;  // on the mouse, not in the document: left alone
  bool sensor_changed = false;
  std::vector<RestoreStep> steps;

  bool empty() const { return steps.empty(); }
};

// The plan that makes `mouse` (a document taken from the mouse now) hold what `document`
// holds. Both are documents as take_mouse_backup and the file reader make them. Nothing the
// document leaves out is removed: slots and macros it does not name are kept.
RestorePlan plan_restore(const Json& document, const Json& mouse);

// The plan for people, one line per kind of change ("Profiles created: red, cyan").
std::vector<std::string> describe_plan(const RestorePlan& plan);

// Runs one command of the command table on the mouse.
using CommandCaller = std::function<Result<Json>(std::string_view, const Json&)>;

// The document of the mouse, and what could not be read into it (a button read that fell
// back, a macro whose information block was unreadable): the document is still whole.
// Moving it moves a JSON value and a vector of strings, neither of which throws.
struct TakenBackup {  // NOLINT(bugprone-exception-escape)
  Json document;
  std::vector<std::string> warnings;
};
Result<TakenBackup> take_mouse_backup(const CommandCaller& call);

// Runs the plan's steps in order. On a failure: which step stopped, its error, the steps
// restored before it and those not restored.
Status apply_restore_plan(const RestorePlan& plan, const CommandCaller& call);
// That failure's text, for a plan stopped at step `failed`.
std::string restore_stopped_text(const RestorePlan& plan, size_t failed, const std::string& error);

}  // namespace tavrik
