// SPDX-License-Identifier: GPL-3.0-or-later
// The messages between the page's bridge script and the native side. The page posts one
// JSON text {"command": name, "args": {...}}; the native side answers with one JSON text,
// {"value": result} or {"error": text}, which the bridge script turns into a resolved or
// rejected promise.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik::app {

struct CommandCall {
  std::string command;
  Json args;
};

Result<CommandCall> parse_call(std::string_view message);
std::string encode_reply(const Result<Json>& result);

// The user script that defines window[global] as the frozen object `api`, a script object
// whose methods call ask(() => request): it posts the request as JSON to the message
// handler named `handler` and gives a promise of the answer's value, rejected with the
// answer's error text. The one page side of every channel that answers.
std::string reply_channel_script(std::string_view handler, std::string_view global,
                                 std::string_view api);

// The user script that defines window.__TAVRIK__.invoke on top of the message handler
// named `handler`.
std::string bridge_script(std::string_view handler);

// The user script that defines window.__TAVRIK_EVENTS__, the channel on which the native
// side pushes events to the page: subscribe(listener) gives an unsubscribe function; the
// events that arrive before the first listener are kept for it.
std::string events_bridge_script();

// The script that hands one event to the page's listeners.
std::string event_delivery_script(const Json& event);

// The user script that defines window.__TAVRIK_FONTS__, the frozen list of the font
// families installed on this system (see font_families.h).
std::string installed_fonts_script(const std::vector<std::string>& families);

}  // namespace tavrik::app
