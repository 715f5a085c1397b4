// One line of `tavrikctl batch`: a JSON request {"command": NAME, "args": {...}} in, one
// JSON answer {"ok": RESULT} or {"error": "MESSAGE"} out.
#pragma once

#include <string_view>

#include "backend/app_state.h"
#include "backend/json.h"

namespace tavrik {

// The answer to one input line (without its newline), whatever bytes it holds.
Json answer_batch_line(AppState& state, std::string_view line);

}  // namespace tavrik
