// SPDX-License-Identifier: GPL-3.0-or-later
// One line of `tavrikctl batch`: a JSON request {"command": NAME, "args": {...}} in, one
// JSON answer {"ok": RESULT} or {"error": "MESSAGE"} out; and the reader that cuts the
// input into lines without ever holding more than one line's limit.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/app_state.h"
#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik {

// The answer to one input line (without its newline), whatever bytes it holds.
Json answer_batch_line(AppState& state, std::string_view line);

// The same, with each request run by `run` (a command name and its arguments) instead of
// the command table on `state`: tavrikctl's batch through the running app.
using BatchRunner = std::function<Result<Json>(const std::string& command, const Json& args)>;
Json answer_batch_line(std::string_view line, const BatchRunner& run);

// The longest request line read: far more than any command's arguments take.
inline constexpr size_t kMaxBatchLine = size_t{1} << 20;

// The answer to a line longer than kMaxBatchLine, which is skipped unread.
Json answer_overlong_line();

// Cuts input into lines. A line longer than the limit is skipped up to its newline, so
// memory stays at about the limit whatever the input holds.
class BatchLineReader {
 public:
  // Reads up to `size` bytes into `buffer`, as read(2) does: the count, 0 at the end of the
  // input, or -1 with errno set.
  using Source = std::function<ssize_t(char* buffer, size_t size)>;
  enum class Kind { kLine, kTooLong, kEnd };

  explicit BatchLineReader(Source source, size_t limit = kMaxBatchLine);

  // The next line, without its newline, into `line` (kLine); kTooLong for a line over the
  // limit (`line` then empty); kEnd once the input is used up. A last line without a
  // newline counts. A read error gives the system's error text.
  Result<Kind> next(std::string& line);

 private:
  Source source_;
  size_t limit_;
  std::vector<char> buffer_;
  size_t pos_ = 0, end_ = 0;
  bool at_end_ = false;
};

}  // namespace tavrik
