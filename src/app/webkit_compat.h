// SPDX-License-Identifier: GPL-3.0-or-later
// The WebKitGTK features the shell relies on, and the one place where differences between
// WebKitGTK releases are handled. Included by the window source only.
#pragma once

#include <webkit2/webkit2.h>

// Script message handlers that answer with a reply (the page's invoke promise) arrived in
// WebKitGTK 2.40.
#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "tavrik needs WebKitGTK 2.40 or newer"
#endif

namespace tavrik::app::compat {

// Registers `name` in the page's default script world; its messages arrive through the
// "script-message-with-reply-received::<name>" signal.
inline bool register_reply_handler(WebKitUserContentManager* manager, const char* name) {
  return webkit_user_content_manager_register_script_message_handler_with_reply(manager, name,
                                                                                nullptr);
}

// A web context that keeps nothing on disk: no cache, cookies or local storage.
inline WebKitWebContext* new_memory_only_context() { return webkit_web_context_new_ephemeral(); }

}  // namespace tavrik::app::compat
