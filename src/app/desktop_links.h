// SPDX-License-Identifier: GPL-3.0-or-later
// Links the page may open outside the app, handed to the desktop: a web page or mail
// address to its default application, a saved file shown in its file manager.
#pragma once

#include "app/link_policy.h"

namespace tavrik::app {

// Opens `link` as the link policy classified it; failures are reported on stderr only.
void follow_link(const ExternalLink& link);

}  // namespace tavrik::app
