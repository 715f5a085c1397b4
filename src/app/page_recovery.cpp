// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/page_recovery.h"

namespace tavrik::app {

// Copies both views into the returned text, so neither has to outlive the call.
std::string page_load_failed_error(std::string_view uri, std::string_view reason) {
  return "tavrik could not show its page (" + std::string(uri) + "): " + std::string(reason);
}

}  // namespace tavrik::app
