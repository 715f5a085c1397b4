// SPDX-License-Identifier: GPL-3.0-or-later
// What the window does when its page cannot be shown: the web process that runs the page
// ended unexpectedly, or a page file failed to load. Pure decisions and texts, so they are
// tested without a window; the window shows the texts natively, never as a page.
#pragma once

#include <string>
#include <string_view>

namespace tavrik::app {

class PageRecovery {
 public:
  enum class Action { kReload, kGiveUp };
  // The first unexpected end of the web process reloads the page; a second gives up, since
  // a page that keeps crashing would otherwise loop.
  Action web_process_ended() { return ++ended_ == 1 ? Action::kReload : Action::kGiveUp; }

 private:
  int ended_ = 0;
};

// Shown above the reloaded page.
inline constexpr std::string_view kPageReloadedNotice =
    "The page stopped unexpectedly and was reloaded. The mouse keeps its settings.";
// Shown in place of the page after the second crash.
inline constexpr std::string_view kPageCrashedAgainError =
    "The page stopped unexpectedly again. Close tavrik and start it again.";

// Shown in place of the page when one of its files failed to load.
std::string page_load_failed_error(std::string_view uri, std::string_view reason);

}  // namespace tavrik::app
