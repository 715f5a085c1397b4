// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/page_recovery.h"

#include <gtest/gtest.h>

namespace tavrik::app {
namespace {

// The web process's first unexpected end reloads the page; every later one gives up, so a
// page that crashes at once does not loop.
TEST(PageRecovery, ReloadsOnceThenGivesUp) {
  PageRecovery recovery;
  EXPECT_EQ(recovery.web_process_ended(), PageRecovery::Action::kReload);
  EXPECT_EQ(recovery.web_process_ended(), PageRecovery::Action::kGiveUp);
  EXPECT_EQ(recovery.web_process_ended(), PageRecovery::Action::kGiveUp);
  EXPECT_EQ(page_load_failed_error("tavrik://localhost/index.html", "Not found"),
            "tavrik could not show its page (tavrik://localhost/index.html): Not found");
}

}  // namespace
}  // namespace tavrik::app
