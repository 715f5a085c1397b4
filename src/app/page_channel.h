// SPDX-License-Identifier: GPL-3.0-or-later
// A message channel from the page to the window that answers each message: the page posts
// one JSON text through the script message handler, the window answers with one JSON text,
// {"value": result} or {"error": text}. The command bridge and the file bridge are two.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik::app {

// Answers one message; called once, on the main loop.
using PageReply = std::function<void(const Result<Json>&)>;

struct PageChannelSetup {
  const char* handler;         // the script message handler's name
  std::string script;          // the user script that gives the page its side of it
  std::string_view refusal;    // the answer to a message from anywhere but the app's page
  std::string_view malformed;  // the answer to a message that is not a string
};

// Takes one message's text (every byte of it, a NUL included) and answers through `reply`.
using PageReceiver = std::function<void(std::string_view message, PageReply reply)>;

// Adds `script` to every page the view loads from the app's own origin, at its start.
void add_page_script(WebKitWebView* view, const std::string& script);

// Opens the channel on `view`'s content manager and adds its script for the app's own page.
// A message is answered with the refusal unless the view shows the app's own page, with
// `malformed` unless it is a string; the rest go to `receive`.
void add_page_channel(WebKitWebView* view, PageChannelSetup setup, PageReceiver receive);

// The same, with the message parsed by `parse` first; a message it rejects is answered with
// its error.
template <typename Request, typename Parse, typename Handle>
void add_page_channel(WebKitWebView* view, PageChannelSetup setup, Parse parse, Handle handle) {
  add_page_channel(view, std::move(setup),
                   [parse, handle](std::string_view message, PageReply reply) {
                     Result<Request> request = parse(message);
                     if (!request) {
                       reply(std::move(request).take_error());
                       return;
                     }
                     handle(std::move(*request), std::move(reply));
                   });
}

}  // namespace tavrik::app
