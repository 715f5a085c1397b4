#include "app/bridge_protocol.h"

namespace tavrik::app {

Result<CommandCall> parse_call(std::string_view message) {
  auto parsed = parse_json_input(message);
  if (!parsed && parsed.error() != kNotValidJson) {
    return fail("Malformed command message: it " + parsed.error());
  }
  if (!parsed || !parsed->is_object()) return fail("Malformed command message");
  Json& json = *parsed;
  auto command = json.find("command");
  if (command == json.end() || !command->is_string()) {
    return fail("Malformed command message: no command name");
  }
  CommandCall call{command->get<std::string>(), Json::object()};
  if (auto args = json.find("args"); args != json.end() && !args->is_null()) {
    if (!args->is_object()) return fail("Malformed command message: arguments are not an object");
    call.args = std::move(*args);
  }
  return call;
}

std::string encode_reply(const Result<Json>& result) {
  Json reply = Json::object();
  if (result) {
    reply["value"] = *result;
  } else {
    reply["error"] = result.error();
  }
  return dump_json(reply);
}

std::string bridge_script(std::string_view handler) {
  // Frozen and non-writable so page code cannot swap the bridge for another function.
  std::string script = R"JS((() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers["@HANDLER@"];
  if (!channel || window.__TAVRIK__) return;
  const post = channel.postMessage.bind(channel);
  const invoke = (command, args) =>
    new Promise((resolve) =>
      resolve(post(JSON.stringify({ command: String(command), args: args === undefined ? {} : args })))
    ).then(
      (reply) => {
        const answer = JSON.parse(reply);
        if (Object.prototype.hasOwnProperty.call(answer, "error")) throw String(answer.error);
        return answer.value;
      },
      (failure) => {
        throw failure && typeof failure.message === "string" ? failure.message : String(failure);
      });
  Object.defineProperty(window, "__TAVRIK__", {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";
  const std::string_view marker = "@HANDLER@";
  script.replace(script.find(marker), marker.size(), handler);
  return script;
}

}  // namespace tavrik::app
