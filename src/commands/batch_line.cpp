// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/batch_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "backend/posix_file.h"
#include "commands/command_table.h"

namespace tavrik {

namespace {

// How much of the input one read takes.
constexpr size_t kReadSize = size_t{64} << 10;

// The answer to one request line that is valid JSON.
Json answer_request(const BatchRunner& run, Json request) {
  // The object test comes first because operator[] throws on other JSON types, and contains comes
  // before operator[] because that would insert a null for a missing key.
  if (!request.is_object() || !request.contains("command") || !request["command"].is_string()) {
    return {{"error", "Input line must be an object with a string \"command\""}};
  }
  if (request.contains("args") && !request["args"].is_object()) {
    return {{"error", "\"args\" must be an object"}};
  }
  // Moves only the arguments out, leaving "command" in place for the call below. An explicit null
  // for "args" was already refused above; leaving the key out means an empty object.
  const Json args = request.contains("args") ? std::move(request["args"]) : Json::object();
  auto result = run(request["command"].get<std::string>(), args);
  return result ? Json{{"ok", std::move(result).value()}} : Json{{"error", result.error()}};
}

}  // namespace

Json answer_batch_line(std::string_view line, const BatchRunner& run) {
  auto parsed = parse_json_input(line);
  return parsed ? answer_request(run, std::move(parsed).value())
                : Json{{"error", "Input line " + parsed.error()}};
}

Json answer_batch_line(AppState& state, std::string_view line) {
  return answer_batch_line(line, [&state](const std::string& command, const Json& args) {
    return command_table().dispatch(state, command, args);
  });
}

Json answer_overlong_line() {
  static_assert(kMaxBatchLine == size_t{1} << 20, "the message names the limit in MiB");
  return {{"error", "Input line is longer than 1 MiB (" + std::to_string(kMaxBatchLine) +
                        " bytes); it was skipped"}};
}

BatchLineReader::BatchLineReader(Source source, size_t limit)
    : source_(std::move(source)), limit_(limit), buffer_(kReadSize) {}

// Gathers one line over as many reads as it takes. Bytes behind a newline stay in buffer_ between
// pos_ and end_ for the next call, and the source is asked for more only when the two meet.
Result<BatchLineReader::Kind> BatchLineReader::next(std::string& line) {
  line.clear();
  bool started = false, too_long = false;
  for (;;) {
    if (pos_ == end_) {
      if (at_end_) break;
      ssize_t n = 0;
      do {
        // A signal can interrupt a read before it delivers anything; that is retried, not reported
        // as a failure.
        n = source_(buffer_.data(), buffer_.size());
      } while (n < 0 && errno == EINTR);
      if (n < 0) return fail(system_error_text(errno));
      if (n == 0) {
        at_end_ = true;
        break;
      }
      pos_ = 0;
      end_ = static_cast<size_t>(n);
    }
    // Set only once bytes are there, so an empty line still gives kLine, while "a\n" gives one
    // line and then kEnd.
    started = true;
    const char* from = buffer_.data() + pos_;
    const auto* newline = static_cast<const char*>(std::memchr(from, '\n', end_ - pos_));
    const size_t take = newline ? static_cast<size_t>(newline - from) : end_ - pos_;
    // With a limit of 4, "abcd" fits and "abcde" does not. The rest of a long line is still
    // consumed below, just not stored.
    if (!too_long && line.size() + take > limit_) {
      too_long = true;
      std::string().swap(line);  // let its memory go
    }
    if (!too_long) {
      // Grown by doubling, but never past the limit.
      if (line.size() + take > line.capacity()) {
        // A full 128 KiB string that takes 64 KiB more asks for 256 KiB, not 192.
        line.reserve(std::min(limit_, std::max(line.size() + take, 2 * line.capacity())));
      }
      line.append(from, take);
    }
    pos_ += take;
    if (newline) {
      ++pos_;
      break;
    }
  }
  if (!started) return Kind::kEnd;
  return too_long ? Kind::kTooLong : Kind::kLine;
}

}  // namespace tavrik
