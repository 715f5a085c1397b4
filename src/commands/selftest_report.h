// SPDX-License-Identifier: GPL-3.0-or-later
// The self-test's report: one record per check, what it could not put back, and the
// verdict over all of them. Its JSON form is what run_self_test and restore_self_test_backup
// answer; tavrikctl reads it back through from_json.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik {

struct SelfTestCheck {
  std::string capability;  // what was checked
  std::string command;     // the command run (the writing one in the write pass)
  Json args = Json::object();
  std::string verdict;  // "ok", "unsupported" (the mouse said so), "fail", "skipped", "stopped"
  uint64_t timeMs = 0;
  std::string detail;

  static Result<SelfTestCheck> from_json(const Json& json, std::string_view path = "");
};
void to_json(Json& json, const SelfTestCheck& check);

// A setting the write pass could not put back.
struct LeftChanged {
  std::string what;  // what is left changed: its value now and before
  std::string fix;   // the exact tavrikctl commands that put it back

  static Result<LeftChanged> from_json(const Json& json, std::string_view path = "");
};
void to_json(Json& json, const LeftChanged& left);

struct SelfTestReport {
  bool passed = false;  // every check "ok" (or "skipped"), nothing left changed
  bool write = false;
  bool stopped = false;                // asked to stop part-way (what it changed is restored)
  std::optional<std::string> profile;  // the profile the write pass wrote to
  std::optional<std::string> backupPath;
  std::optional<std::string> restoreCommand;  // puts back everything from the backup
  std::vector<SelfTestCheck> checks;
  std::vector<LeftChanged> leftChanged;

  static Result<SelfTestReport> from_json(const Json& json, std::string_view path = "");
  // Whether a check's verdict counts as passed: "ok" or "skipped".
  static bool check_passed(const SelfTestCheck& check);
  // Sets `passed` from the checks, what is left changed and whether it was stopped.
  void settle();
};
void to_json(Json& json, const SelfTestReport& report);

}  // namespace tavrik
