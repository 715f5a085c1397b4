// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app_profiles_service.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "app/device_properties.h"

namespace tavrik::app {

namespace {

using desktop::AppRule;
using desktop::AppRules;
using desktop::FocusedApp;

// An empty list gives an empty array, not null, because the value starts as an array.
Json rules_json(const AppRules& rules) {
  Json list = Json::array();
  for (const auto& rule : rules.rules) {
    list.push_back(Json{{"app", rule.app}, {"name", rule.name}, {"profile", rule.profile}});
  }
  return list;
}

Json app_json(const FocusedApp& app) { return Json{{"id", app.id}, {"name", app.name}}; }

// A JSON null counts as absent. An optional argument left out comes back as an empty string, so
// the caller can't tell it from one given as empty; a value of another type is an error even when
// the argument is optional.
Result<std::string> text_arg(const Json& args, const char* key, std::string_view command,
                             bool required = true) {
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) {
    if (!required) return std::string();
    return fail("Missing argument '" + std::string(key) + "' for command '" + std::string(command) +
                "'");
  }
  if (!it->is_string()) {
    return fail("Argument '" + std::string(key) + "' for command '" + std::string(command) +
                "' must be a string");
  }
  return it->get<std::string>();
}

}  // namespace

// What the worker's commands and the main loop both read: the rules as the file has them,
// and what the main loop last saw of the desktop.
struct AppProfiles::Shared {
  explicit Shared(desktop::RulesFile file) : file(std::move(file)) {}
  // Set once and const, so the path needs no guard; the commands still load and save under the
  // mutex to keep the file and `rules` in step.
  const desktop::RulesFile file;
  mutable std::mutex mutex;
  AppRules rules;                // guarded by mutex
  std::string problem;           // guarded by mutex: why the file is refused
  std::string status;            // guarded by mutex
  std::string source;            // guarded by mutex
  FocusedApp focused;            // guarded by mutex
  std::vector<FocusedApp> seen;  // guarded by mutex
};

// engine_ is built from the member own_id_ because the parameter has been moved from by then, so
// own_id_ must be declared before engine_. keeper_ is used only by code that has an AppState in
// hand, while engine_ is reached from start, the focus and timer calls and posted functions;
// results cross between them by value through post_.
AppProfiles::AppProfiles(desktop::RulesFile rules_file, SavedDirectFiles saved, std::string own_id,
                         Post post)
    : own_id_(std::move(own_id)),
      post_(std::move(post)),
      shared_(std::make_unique<Shared>(std::move(rules_file))),
      engine_(own_id_),
      keeper_(std::move(saved)) {}

AppProfiles::~AppProfiles() { stop(); }

// Takes no lock itself: std::mutex is not recursive, and the commands call this while they still
// hold it. The "problem" key is there only when the file is refused.
Json AppProfiles::describe() {
  // Called with the mutex held.
  Json answer{{"rules", rules_json(shared_->rules)},
              {"paused", shared_->rules.paused},
              {"seen", Json::array()},
              {"focused", app_json(shared_->focused)},
              {"status", shared_->status},
              {"source", shared_->source},
              {"file", shared_->file.path()}};
  for (const auto& app : shared_->seen) answer["seen"].push_back(app_json(app));
  if (!shared_->problem.empty()) answer["problem"] = shared_->problem;
  return answer;
}

// Copies the base table's entries and adds this service's own. The entries capture `this`, so the
// returned table must not be run after this object is gone.
CommandTable AppProfiles::with_commands(const CommandTable& base) {
  std::vector<CommandEntry> entries(base.entries().begin(), base.entries().end());
  // Every change reads the file first, so that what a person wrote there since is kept.
  auto change = [this](const std::function<Status(AppRules&)>& edit) -> Result<Json> {
    // Held from load to save, so two changes cannot each start from the same old file and lose one
    // of them. `edit` runs under it too: it may read shared_->seen but must not lock again.
    std::unique_lock lock(shared_->mutex);
    auto loaded = shared_->file.load();
    shared_->problem = loaded.problem;
    // Returns before save, so a refused file is not overwritten with rules that lack what the
    // person wrote.
    if (!loaded.problem.empty()) {
      return fail("The rules file is refused until it is mended: " + loaded.problem);
    }
    // The edit works on a local copy, so when it or the save fails, the shared rules and the
    // engine keep what they had.
    AppRules rules = std::move(loaded.rules);
    TAVRIK_RETURN_IF_ERROR(edit(rules));
    TAVRIK_RETURN_IF_ERROR(shared_->file.save(rules));
    shared_->rules = rules;
    // post_ must queue this call, not run it here: take_rules reaches publish, which locks the
    // mutex still held at this point.
    post_([this, rules] { take_rules(rules); });
    return describe();
  };
  entries.push_back(without_device(CommandEntry{
      "get_app_profiles", {}, {}, [this](AppState&, const Json&, std::string_view) -> Result<Json> {
        std::unique_lock lock(shared_->mutex);
        auto loaded = shared_->file.load();
        shared_->problem = loaded.problem;
        // A refused file turns the rules off until it is mended.
        if (loaded.rules != shared_->rules) {
          shared_->rules = loaded.rules;
          post_([this, rules = std::move(loaded.rules)] { take_rules(rules); });
        }
        return describe();
      }}));
  entries.push_back(without_device(CommandEntry{
      "set_app_profile",
      {"app", "profile", "name"},
      {"string", "string", "string"},
      [this, change](AppState&, const Json& args, std::string_view name) -> Result<Json> {
        TAVRIK_ASSIGN_OR_RETURN(const std::string app, text_arg(args, "app", name));
        TAVRIK_ASSIGN_OR_RETURN(const std::string profile, text_arg(args, "profile", name));
        TAVRIK_ASSIGN_OR_RETURN(std::string label, text_arg(args, "name", name, false));
        if (!desktop::valid_app_id(app)) {
          return fail("An application id is 1 to " + std::to_string(desktop::kMaxAppIdBytes) +
                      " characters without control characters");
        }
        if (desktop::same_app_id(app, own_id_)) {
          return fail("tavrik's own window follows no rule: what is set there is direct itself");
        }
        if (!desktop::is_rule_profile(profile)) {
          return fail("Unsupported profile '" + profile +
                      "' for a rule (white, red, green, blue or cyan)");
        }
        if (label.size() > desktop::kMaxAppIdBytes) label.resize(desktop::kMaxAppIdBytes);
        return change([&](AppRules& rules) -> Status {
          // With no name given, the name last seen for the application is used. If there is none
          // either, an existing rule keeps its name and a new one is stored with an empty name.
          if (label.empty()) {
            for (const auto& seen : shared_->seen) {
              if (desktop::same_app_id(seen.id, app)) label = seen.name;
            }
          }
          // Looked for before the bound is checked, so a full list still lets an existing rule
          // change its profile, and an application gets no second rule.
          for (auto& rule : rules.rules) {
            if (desktop::same_app_id(rule.app, app)) {
              rule.profile = profile;
              if (!label.empty()) rule.name = label;
              return ok_status();
            }
          }
          if (rules.rules.size() >= desktop::kMaxRules) {
            return fail("There are " + std::to_string(desktop::kMaxRules) +
                        " rules already; remove one first");
          }
          rules.rules.push_back(AppRule{app, label, profile});
          return ok_status();
        });
      }}));
  entries.push_back(without_device(CommandEntry{
      "remove_app_profile",
      {"app"},
      {"string"},
      [change](AppState&, const Json& args, std::string_view name) -> Result<Json> {
        TAVRIK_ASSIGN_OR_RETURN(const std::string app, text_arg(args, "app", name));
        return change([&](AppRules& rules) -> Status {
          const auto before = rules.rules.size();
          std::erase_if(rules.rules,
                        [&](const AppRule& rule) { return desktop::same_app_id(rule.app, app); });
          // An unchanged count means nothing matched; failing here also skips the save.
          if (rules.rules.size() == before) return fail("No rule for '" + app + "'");
          return ok_status();
        });
      }}));
  entries.push_back(without_device(
      CommandEntry{"set_app_profiles_paused",
                   {"paused"},
                   {"bool"},
                   [change](AppState&, const Json& args, std::string_view name) -> Result<Json> {
                     const auto it = args.find("paused");
                     if (it == args.end() || !it->is_boolean()) {
                       return fail("Argument 'paused' for command '" + std::string(name) +
                                   "' must be true or false");
                     }
                     const bool paused = it->get<bool>();
                     return change([paused](AppRules& rules) -> Status {
                       rules.paused = paused;
                       return ok_status();
                     });
                   }}));
  // The command run_step submits. Unlike the entries above it is not wrapped in without_device, as
  // the keeper works through the state passed in.
  entries.push_back(CommandEntry{
      kFollowCommand,
      {"profile"},
      {"string"},
      [this](AppState& state, const Json& args, std::string_view) -> Result<Json> {
        // Stays empty for null or a missing argument, which asks the keeper to give direct its own
        // configuration back.
        std::optional<std::string> profile;
        if (const auto it = args.find("profile"); it != args.end() && it->is_string()) {
          profile = it->get<std::string>();
        }
        auto held = keeper_.hold(state, profile);
        // What is held and whether the step succeeded are read here, into the capture, so the
        // posted function need not touch keeper_. It does not publish or schedule; the callback in
        // run_step does both.
        post_([this, now = keeper_.held(), ok = held.ok()] { engine_.step_done(now, ok); });
        return held;
      }});
  return CommandTable(std::move(entries));
}

// Puts direct's own configuration back before a command that may change the mouse, so that the
// command works on the user's settings and not on a borrowed profile. The follow command is let
// through, or each step would first undo the one before it.
void AppProfiles::before_command(AppState& state, std::string_view name) {
  if (name == kFollowCommand || !command_table().find(name) || is_read_only_command(name)) {
    return;
  }
  if (!keeper_.holding()) {
    // The command may change direct or a stored profile: read them again next time.
    keeper_.forget_cache();
    return;
  }
  // A failure is only printed, since this hook has no result with which to stop the command.
  auto back = keeper_.hold(state, std::nullopt);
  if (!back) {
    std::fprintf(stderr, "tavrik: could not give direct its own configuration back: %s\n",
                 back.error().c_str());
  }
  keeper_.forget_cache();
  post_([this] {
    engine_.direct_put_back();
    publish();
    schedule();
    if (changed_) changed_();
  });
}

// After a successful connect, restores a configuration still saved from earlier, such as one
// before_exit could not put back, and makes the engine drop what it believed was held.
void AppProfiles::after_command(AppState& state, std::string_view name,
                                const Result<Json>& result) {
  if (name != "connect_device" || !result) return;
  auto recovered = keeper_.recover(state);
  if (!recovered) {
    std::fprintf(stderr, "tavrik: could not give direct its saved configuration back: %s\n",
                 recovered.error().c_str());
  }
  // The test of `recovered` comes first, so a failed result is not dereferenced.
  post_([this, changed = recovered && *recovered] {
    engine_.forget_held();
    publish();
    schedule();
    if (changed && changed_) changed_();
  });
}

// Posts nothing to the engine, unlike before_command: only the mouse's state matters here.
void AppProfiles::before_exit(AppState& state) {
  if (!keeper_.holding()) return;
  if (auto back = keeper_.hold(state, std::nullopt); !back) {
    std::fprintf(stderr,
                 "tavrik: could not give direct its own configuration back (it is kept for the "
                 "next start): %s\n",
                 back.error().c_str());
  }
}

// The order matters: submit_ must be set for schedule to arm a timer, and the rules must be loaded
// before the focus source exists, since it reports into the engine. The lock's block ends before
// publish, which takes the same mutex.
void AppProfiles::start(Submit submit, std::function<void()> changed) {
  submit_ = std::move(submit);
  changed_ = std::move(changed);
  {
    std::unique_lock lock(shared_->mutex);
    auto loaded = shared_->file.load();
    shared_->rules = loaded.rules;
    shared_->problem = loaded.problem;
    if (!loaded.problem.empty()) std::fprintf(stderr, "tavrik: %s\n", loaded.problem.c_str());
    engine_.set_rules(std::move(loaded.rules));
  }
  source_ = desktop::make_focus_source([this](const FocusedApp& app) { focus(app); });
  source_kind_ = source_ ? std::string(source_->kind()) : std::string();
  publish();
}

// The timer holds a bare pointer to this object, so it must go before the object does. Everything
// is cleared, so the destructor may call this again after an explicit stop; with submit_ empty,
// schedule arms nothing more.
void AppProfiles::stop() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
  source_.reset();
  submit_ = nullptr;
}

void AppProfiles::activated(const std::string& id, const std::string& name) {
  // Any peer on the session bus may call: an id no rule could name is no application's.
  if (!id.empty() && !desktop::valid_app_id(id)) return;
  // A long name is cut, at a character's end.
  std::string label = name.substr(0, desktop::kMaxAppIdBytes);
  const gchar* valid_end = nullptr;
  // valid_end is left at the first byte that is not valid UTF-8. If the cut keeps two bytes of a
  // three-byte character, both are dropped; a bad byte earlier in the name ends the label there.
  g_utf8_validate(label.data(), static_cast<gssize>(label.size()), &valid_end);
  label.resize(static_cast<size_t>(valid_end - label.data()));
  // The first accepted call over the bus drops the built-in source, so that two sources do not
  // report focus against each other.
  if (source_kind_ != "bus") {
    source_.reset();
    source_kind_ = "bus";
  }
  focus(FocusedApp{id, label});
}

std::string AppProfiles::status() const {
  std::unique_lock lock(shared_->mutex);
  return shared_->status;
}

void AppProfiles::focus(const FocusedApp& app) {
  engine_.focus(app, desktop::RulesClock::now());
  publish();
  schedule();
}

void AppProfiles::take_rules(const AppRules& rules) {
  engine_.set_rules(rules);
  publish();
  schedule();
}

// Keeps at most one timer, replaced on each call. While a step is under way it arms none; the
// step's callback calls this again.
void AppProfiles::schedule() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
  if (stepping_ || !submit_) return;
  const auto due = engine_.due_at();
  if (!due) return;
  // Rounded up, since the timer counts whole milliseconds: 1.2 ms left waits 2, where 1 would fire
  // too early. An overdue time becomes zero, because a negative count cast to guint would be a
  // very long wait.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
      std::max(*due - desktop::RulesClock::now(), desktop::RulesClock::duration::zero()));
  timer_ = g_timeout_add(
      static_cast<guint>(wait.count()),
      [](gpointer data) -> gboolean {
        auto* self = static_cast<AppProfiles*>(data);
        // Cleared first, as GLib removes this source on return; otherwise schedule, called from
        // run_step, would remove it as well.
        self->timer_ = 0;
        self->run_step();
        return G_SOURCE_REMOVE;
      },
      this);
}

void AppProfiles::run_step() {
  // Two levels of optional: an empty outer one means there is nothing to do now, an empty inner
  // one means give direct back, sent as null.
  const auto step = engine_.step(desktop::RulesClock::now());
  if (!step) {
    schedule();
    return;
  }
  // Set before submitting, so that no second step starts until the callback clears it.
  stepping_ = true;
  publish();
  Json args{{"profile", *step ? Json(**step) : Json(nullptr)}};
  submit_(std::string(kFollowCommand), std::move(args), [this](const Result<Json>& result) {
    // Cleared on failure as well, and before schedule, which would otherwise return at once and
    // end the following for good.
    stepping_ = false;
    if (!result) {
      std::fprintf(stderr, "tavrik: following the application: %s\n", result.error().c_str());
    } else if (changed_) {
      // The page reads the mouse and the status line again.
      changed_();
    }
    publish();
    schedule();
  });
}

// Copies the engine's view into Shared, where commands and status() read it without touching the
// engine.
void AppProfiles::publish() {
  std::string status = engine_.status();
  bool changed = false;
  {
    std::unique_lock lock(shared_->mutex);
    changed = status != shared_->status;
    shared_->status = status;
    shared_->focused = engine_.focused();
    shared_->seen = engine_.seen();
    shared_->source = source_kind_;
  }
  // Called after the lock is released, so a listener may call status(), which takes the same
  // mutex.
  if (changed && status_changed_) status_changed_(status);
}

}  // namespace tavrik::app
