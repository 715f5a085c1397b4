// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/bridge_protocol.h"

#include <utility>

namespace tavrik::app {

// Reads command messages, writes their replies and builds the scripts that put the channel objects
// on window. A request posted through reply_channel_script's promise is decoded by parse_call, and
// the text from encode_reply settles that promise. Events and font names go the other way, as
// script text that carries JSON. The scripts that define a global return early when it exists,
// since defining a non-configurable property again with another value throws.
Result<CommandCall> parse_call(std::string_view message) {
  TAVRIK_ASSIGN_OR_RETURN(
      Json json, parse_json_object(message, {.not_an_object = "Malformed command message",
                                             .refused = "Malformed command message: it "}));
  auto command = json.find("command");
  if (command == json.end() || !command->is_string()) {
    return fail("Malformed command message: no command name");
  }
  CommandCall call{command->get<std::string>(), Json::object()};
  // Absent or null args keep the empty object set above, so {"command":"x"} and
  // {"command":"x","args":null} parse alike, while "args":[1] is refused. The caller can count on
  // an object.
  if (auto args = json.find("args"); args != json.end() && !args->is_null()) {
    if (!args->is_object()) return fail("Malformed command message: arguments are not an object");
    call.args = std::move(*args);
  }
  return call;
}

std::string encode_reply(const Result<Json>& result) {
  Json reply = Json::object();
  // The page tests for the key "error", not its text, so just one key may be set: an empty error
  // text still rejects, and a null result resolves with null.
  if (result) {
    reply["value"] = *result;
  } else {
    reply["error"] = result.error();
  }
  return dump_json(reply);
}

std::string reply_channel_script(std::string_view handler, std::string_view global,
                                 std::string_view api) {
  // Frozen and non-writable so page code cannot swap the bridge for another function. The
  // request is built inside the promise, so whatever fails in building it rejects too.
  std::string script = R"JS((() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers["@HANDLER@"];
  if (!channel || window.@GLOBAL@) return;
  const post = channel.postMessage.bind(channel);
  const ask = (request) =>
    new Promise((resolve) => resolve(post(JSON.stringify(request())))).then(
      (reply) => {
        const answer = JSON.parse(reply);
        if (Object.prototype.hasOwnProperty.call(answer, "error")) throw String(answer.error);
        return answer.value;
      },
      (failure) => {
        throw failure && typeof failure.message === "string" ? failure.message : String(failure);
      });
  Object.defineProperty(window, "@GLOBAL@", {
    value: Object.freeze(@API@),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";
  // Each pass replaces the first match only, so @GLOBAL@ is listed twice for its two places in the
  // template. @API@ goes last, so the script text put in for it is not searched for markers. A
  // marker missing from the template makes replace throw std::out_of_range.
  for (const auto& [marker, text] :
       {std::pair<std::string_view, std::string_view>{"@HANDLER@", handler},
        {"@GLOBAL@", global},
        {"@GLOBAL@", global},
        {"@API@", api}}) {
    script.replace(script.find(marker), marker.size(), text);
  }
  return script;
}

std::string bridge_script(std::string_view handler) {
  return reply_channel_script(handler, "__TAVRIK__", R"JS({
    invoke: (command, args) =>
      ask(() => ({ command: String(command), args: args === undefined ? {} : args })),
  })JS");
}

std::string events_bridge_script() {
  // While nobody listens, up to 64 events wait and later ones are dropped. The first subscriber
  // drains the queue, so a second does not see them. deliver walks a copy of the set, so listeners
  // may unsubscribe during a call.
  return R"JS((() => {
  if (window.__TAVRIK_EVENTS__) return;
  const listeners = new Set();
  const early = [];
  const subscribe = (listener) => {
    if (typeof listener !== "function") throw new TypeError("listener must be a function");
    listeners.add(listener);
    for (const event of early.splice(0)) listener(event);
    return () => listeners.delete(listener);
  };
  const deliver = (text) => {
    const event = JSON.parse(text);
    if (listeners.size === 0) {
      if (early.length < 64) early.push(event);
      return;
    }
    for (const listener of [...listeners]) {
      try {
        listener(event);
      } catch (error) {
        console.error("A native event listener failed:", error);
      }
    }
  };
  Object.defineProperty(window, "__TAVRIK_EVENTS__", {
    value: Object.freeze({ subscribe, deliver }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";
}

// Encodes twice: {"a":1} becomes JSON text, then the quoted literal "{\"a\":1}". The && guard
// drops the event on a page without the channel.
std::string event_delivery_script(const Json& event) {
  // The event travels as a JSON string literal, parsed by the page: no text of it can
  // become script.
  return "window.__TAVRIK_EVENTS__ && window.__TAVRIK_EVENTS__.deliver(" +
         dump_json(Json(dump_json(event))) + ");";
}

std::string installed_fonts_script(const std::vector<std::string>& families) {
  // As for events: the names travel as one JSON string literal that the page parses.
  return R"JS((() => {
  if (window.__TAVRIK_FONTS__) return;
  Object.defineProperty(window, "__TAVRIK_FONTS__", {
    value: Object.freeze(JSON.parse()JS" +
         dump_json(Json(dump_json(Json(families)))) + R"JS()),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";
}

}  // namespace tavrik::app
