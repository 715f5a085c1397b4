// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/toplevel_focus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrik::desktop {
namespace {

// One event of a toplevel (key), or the end of a batch of events (kBatch), after which the
// source asks what changed.
struct Event {
  // run() turns each kind into one call on ToplevelFocus, except kBatch, which becomes settle().
  // kActivated and kDeactivated share activated() and differ only in the flag passed. kDone ends
  // the pending details of one toplevel, whereas kBatch ends a round of events that may span
  // several.
  enum Kind { kCreated, kTitle, kAppId, kActivated, kDeactivated, kDone, kClosed, kClear, kBatch };
  Kind kind;
  // Stays 0 for kClear and kBatch, for which run() never reads it; the cases number their
  // toplevels from 1.
  ToplevelFocus::Key key = 0;
  // The new title or app_id; run() reads it for kTitle and kAppId alone.
  std::string text = {};
};

using E = Event;

// A toplevel as a compositor announces it: created, its details, done.
std::vector<Event> opened(ToplevelFocus::Key key, std::string app_id, std::string title,
                          bool activated) {
  // The activation state is sent even when false, as an explicit kDeactivated. For example,
  // opened(2, "steam", "Steam", true) gives created, app_id, title, activated and done, all for
  // key 2.
  return {{E::kCreated, key},
          {E::kAppId, key, std::move(app_id)},
          {E::kTitle, key, std::move(title)},
          {activated ? E::kActivated : E::kDeactivated, key},
          {E::kDone, key}};
}

// Changes the activation of a toplevel and nothing else, with the done that makes it take effect.
// It sends no kCreated, so a case can also aim it at a key that was never announced.
std::vector<Event> state(ToplevelFocus::Key key, bool activated) {
  return {{activated ? E::kActivated : E::kDeactivated, key}, {E::kDone, key}};
}

// A group of one event, so that it can stand beside opened() and state() in a case's list.
std::vector<Event> batch() { return {{E::kBatch}}; }

struct Case {
  const char* name;
  // The grouping only lets the helpers be combined: run() plays the groups as one sequence, and
  // just kBatch marks where settle() is called.
  std::vector<std::vector<Event>> events;
  // What settle() returned, in order: "id|name" each.
  std::vector<std::string> changes;
};

// Plays the events on a fresh ToplevelFocus, so no case sees the windows of another.
std::vector<std::string> run(const std::vector<std::vector<Event>>& groups) {
  ToplevelFocus focus;
  std::vector<std::string> changes;
  for (const auto& group : groups) {
    for (const Event& e : group) {
      switch (e.kind) {
        case E::kCreated:
          focus.created(e.key);
          break;
        case E::kTitle:
          focus.title(e.key, e.text);
          break;
        case E::kAppId:
          focus.app_id(e.key, e.text);
          break;
        case E::kActivated:
          focus.activated(e.key, true);
          break;
        case E::kDeactivated:
          focus.activated(e.key, false);
          break;
        case E::kDone:
          focus.done(e.key);
          break;
        case E::kClosed:
          focus.closed(e.key);
          break;
        case E::kClear:
          focus.clear();
          break;
        case E::kBatch:
          // A batch that changed nothing adds no entry, so changes can be shorter than the number
          // of batches. A change to no application has an empty id and name and is recorded as
          // "|". Events after the last kBatch would go unchecked, which is why each case ends with
          // batch().
          if (auto change = focus.settle()) changes.push_back(change->id + "|" + change->name);
          break;
      }
    }
  }
  return changes;
}

TEST(ToplevelFocus, FollowsTheActivatedToplevel) {
  // In the two seats case, state(2, true) comes before toplevel 2 is created and has no effect.
  // Opening 2 activated then gives "steam|Steam", and closing it gives "foot|Terminal" again,
  // because toplevel 1 was never deactivated.
  const std::vector<Case> cases = {
      {"nothing open: no change", {batch()}, {}},
      {"windows open but none activated: no change",
       {opened(1, "foot", "Terminal", false), opened(2, "steam", "Steam", false), batch()},
       {}},
      {"the activated one of those listed at the start",
       {opened(1, "foot", "Terminal", false), opened(2, "steam", "Steam", true), batch()},
       {"steam|Steam"}},
      {"events of a toplevel never announced are ignored",
       {opened(1, "foot", "Terminal", true), batch(), state(1, false), state(2, true), batch()},
       {"foot|Terminal", "|"}},
      {"activation moving between two windows, in either order within the batch",
       {opened(1, "foot", "Terminal", true), opened(2, "steam", "Steam", false), batch(),
        state(2, true), state(1, false), batch(), state(1, true), state(2, false), batch()},
       {"foot|Terminal", "steam|Steam", "foot|Terminal"}},
      {"the same application again is no change; another window of it neither",
       {opened(1, "foot", "One", true), opened(2, "foot", "Two", false), batch(), state(1, false),
        state(2, true), batch(), state(1, true), state(2, false), batch()},
       {"foot|One"}},
      {"the activated window closed: none; then the next one activated",
       {opened(1, "foot", "Terminal", false),
        opened(2, "steam", "Steam", true),
        batch(),
        {{E::kClosed, 2}},
        batch(),
        state(1, true),
        batch()},
       {"steam|Steam", "|", "foot|Terminal"}},
      {"closed and the other activated in one batch: straight to the other",
       {opened(1, "foot", "Terminal", false),
        opened(2, "steam", "Steam", true),
        batch(),
        {{E::kClosed, 2}},
        state(1, true),
        batch()},
       {"steam|Steam", "foot|Terminal"}},
      {"a new window opening activated takes the focus",
       {opened(1, "foot", "Terminal", true), batch(), state(1, false),
        opened(3, "firefox", "Mozilla Firefox", true), batch()},
       {"foot|Terminal", "firefox|Mozilla Firefox"}},
      {"the focused window's app_id changing is a change",
       {opened(1, "foot", "Terminal", true),
        batch(),
        {{E::kAppId, 1, "vim"}, {E::kDone, 1}},
        batch()},
       {"foot|Terminal", "vim|Terminal"}},
      {"a title changing alone is no change",
       {opened(1, "foot", "Terminal", true),
        batch(),
        {{E::kTitle, 1, "~/src"}, {E::kDone, 1}},
        batch()},
       {"foot|Terminal"}},
      {"nothing takes effect before done",
       {opened(1, "foot", "Terminal", false),
        batch(),
        {{E::kActivated, 1}},
        batch(),
        {{E::kDone, 1}},
        batch()},
       {"foot|Terminal"}},
      {"details arriving before done take effect together with the activation",
       {{{E::kCreated, 1}, {E::kActivated, 1}},
        batch(),
        {{E::kAppId, 1, "foot"}, {E::kTitle, 1, "Terminal"}, {E::kDone, 1}},
        batch()},
       {"foot|Terminal"}},
      {"two activated (two seats): the one activated last",
       {opened(1, "foot", "Terminal", true),
        batch(),
        state(2, true),
        opened(2, "steam", "Steam", true),
        batch(),
        {{E::kClosed, 2}},
        batch()},
       {"foot|Terminal", "steam|Steam", "foot|Terminal"}},
      {"an activated window without an app_id is no application",
       {opened(1, "foot", "Terminal", true), batch(), state(1, false),
        opened(2, "", "untitled", true), batch()},
       {"foot|Terminal", "|"}},
      {"the list gone: none, and no change for events of toplevels it had",
       {opened(1, "foot", "Terminal", true),
        batch(),
        {{E::kClear}},
        batch(),
        state(1, true),
        batch()},
       {"foot|Terminal", "|"}},
      {"every window unfocused (an empty workspace), then back",
       {opened(1, "foot", "Terminal", true), batch(), state(1, false), batch(), state(1, true),
        batch()},
       {"foot|Terminal", "|", "foot|Terminal"}},
  };
  for (const Case& c : cases) {
    // Comparing whole lists makes a surplus or misplaced change fail just as a lacking one does. A
    // failure prints the case's name and the loop goes on to the next case.
    EXPECT_EQ(run(c.events), c.changes) << c.name;
  }
}

}  // namespace
}  // namespace tavrik::desktop
