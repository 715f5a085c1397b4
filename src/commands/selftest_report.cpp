// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/selftest_report.h"

#include <algorithm>

#include "codecs/json_read.h"

namespace tavrik {

// Writes the self-test's report and its two kinds of record as JSON and reads them back into the
// same structs. Each from_json opens the object with its list of keys and then reads field by
// field, handing back the first error instead of a half-filled record. The keys are spelled out in
// both directions, so a new field needs its name in to_json, in the key list and in a read of its
// own. Apart from the conversion, settle works out the overall verdict from the other fields and
// has to run after the last check was added.
void to_json(Json& json, const SelfTestCheck& c) {
  json = Json{{"capability", c.capability}, {"command", c.command}, {"args", c.args},
              {"verdict", c.verdict},       {"timeMs", c.timeMs},   {"detail", c.detail}};
}

void to_json(Json& json, const LeftChanged& l) { json = Json{{"what", l.what}, {"fix", l.fix}}; }

void to_json(Json& json, const SelfTestReport& r) {
  json = Json{{"passed", r.passed},
              {"write", r.write},
              {"stopped", r.stopped},
              {"profile", optional_json(r.profile)},
              {"backupPath", optional_json(r.backupPath)},
              {"restoreCommand", optional_json(r.restoreCommand)},
              {"checks", r.checks},
              {"leftChanged", r.leftChanged}};
}

Result<SelfTestCheck> SelfTestCheck::from_json(const Json& json, std::string_view path) {
  using namespace json_read;
  TAVRIK_ASSIGN_OR_RETURN(
      auto f,
      Fields::open(json, path, {"capability", "command", "args", "verdict", "timeMs", "detail"},
                   false));
  SelfTestCheck c;
  TAVRIK_ASSIGN_OR_RETURN(c.capability, f.read("capability", string_at));
  TAVRIK_ASSIGN_OR_RETURN(c.command, f.read("command", string_at));
  // The arguments differ from command to command, so they are taken as raw JSON with no type asked
  // of them, and the next line copies them into the check.
  TAVRIK_ASSIGN_OR_RETURN(const Json* args, f.get("args"));
  c.args = *args;
  TAVRIK_ASSIGN_OR_RETURN(c.verdict, f.read("verdict", string_at));
  TAVRIK_ASSIGN_OR_RETURN(c.timeMs, f.read("timeMs", uint_at<uint64_t>));
  TAVRIK_ASSIGN_OR_RETURN(c.detail, f.read("detail", string_at));
  return c;
}

Result<LeftChanged> LeftChanged::from_json(const Json& json, std::string_view path) {
  using namespace json_read;
  TAVRIK_ASSIGN_OR_RETURN(auto f, Fields::open(json, path, {"what", "fix"}, false));
  LeftChanged l;
  TAVRIK_ASSIGN_OR_RETURN(l.what, f.read("what", string_at));
  TAVRIK_ASSIGN_OR_RETURN(l.fix, f.read("fix", string_at));
  return l;
}

Result<SelfTestReport> SelfTestReport::from_json(const Json& json, std::string_view path) {
  using namespace json_read;
  TAVRIK_ASSIGN_OR_RETURN(
      auto f, Fields::open(json, path,
                           {"passed", "write", "stopped", "profile", "backupPath", "restoreCommand",
                            "checks", "leftChanged"},
                           false));
  SelfTestReport r;
  // The verdict is taken as it was sent; settle is not run again on a report that was read back.
  TAVRIK_ASSIGN_OR_RETURN(r.passed, f.read("passed", bool_at));
  TAVRIK_ASSIGN_OR_RETURN(r.write, f.read("write", bool_at));
  TAVRIK_ASSIGN_OR_RETURN(r.stopped, f.read("stopped", bool_at));
  TAVRIK_ASSIGN_OR_RETURN(r.profile, f.read_optional("profile", string_at));
  TAVRIK_ASSIGN_OR_RETURN(r.backupPath, f.read_optional("backupPath", string_at));
  TAVRIK_ASSIGN_OR_RETURN(r.restoreCommand, f.read_optional("restoreCommand", string_at));
  TAVRIK_ASSIGN_OR_RETURN(r.checks, f.read_list("checks", record_at<SelfTestCheck>));
  TAVRIK_ASSIGN_OR_RETURN(r.leftChanged, f.read_list("leftChanged", record_at<LeftChanged>));
  return r;
}

bool SelfTestReport::check_passed(const SelfTestCheck& check) {
  // "unsupported" therefore counts against the report just as "fail" and "stopped" do.
  return check.verdict == "ok" || check.verdict == "skipped";
}

// Assigns the verdict afresh, so a second call after more checks is fine. With no checks at all,
// all_of is true and the report passes if it was not stopped and nothing is left changed. Verdicts
// of "ok", "skipped" and "unsupported" together give false.
void SelfTestReport::settle() {
  passed =
      !stopped && leftChanged.empty() && std::all_of(checks.begin(), checks.end(), check_passed);
}

}  // namespace tavrik
