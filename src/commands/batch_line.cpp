#include "commands/batch_line.h"

#include <utility>

#include "commands/command_table.h"

namespace tavrik {

namespace {

// The answer to one request line that is valid JSON.
Json answer_request(AppState& state, Json request) {
  if (!request.is_object() || !request.contains("command") || !request["command"].is_string()) {
    return {{"error", "Input line must be an object with a string \"command\""}};
  }
  if (request.contains("args") && !request["args"].is_object()) {
    return {{"error", "\"args\" must be an object"}};
  }
  const Json args = request.contains("args") ? std::move(request["args"]) : Json::object();
  auto result = command_table().dispatch(state, request["command"].get<std::string>(), args);
  return result ? Json{{"ok", std::move(result).value()}} : Json{{"error", result.error()}};
}

}  // namespace

Json answer_batch_line(AppState& state, std::string_view line) {
  auto parsed = parse_json_input(line);
  return parsed ? answer_request(state, std::move(parsed).value())
                : Json{{"error", "Input line " + parsed.error()}};
}

}  // namespace tavrik
