// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/batch_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace tavrik {
namespace {

// Serves `input` in pieces of at most `piece` bytes, then the end; or fails with `error`
// once the input is used up, when it is set.
BatchLineReader::Source pieces(std::string input, size_t piece, int error = 0) {
  // The lambda owns its input and position, so each source reads on its own; `mutable` lets it
  // move `at` on between calls.
  return [input = std::move(input), piece, error, at = size_t{0}](char* buffer,
                                                                  size_t size) mutable -> ssize_t {
    // Fails only after all the input was handed out. Without an error set, the code below then
    // copies nothing and returns 0, which is the end of the input as with read().
    if (at == input.size() && error != 0) {
      errno = error;
      return -1;
    }
    // For the 5 bytes "a\nbb\n" in pieces of 3, given a buffer at least that large, the calls
    // return 3, 2 and then 0.
    const size_t n = std::min({piece, size, input.size() - at});
    std::memcpy(buffer, input.data() + at, n);
    at += n;
    return static_cast<ssize_t>(n);
  };
}

// Everything the reader gives, as "line:TEXT", "too long", "end" or "error:TEXT".
std::vector<std::string> read_all(BatchLineReader reader) {
  std::vector<std::string> out;
  std::string line;
  // Only the end or an error stops the loop; after a line that is too long, reading goes on with
  // the next one.
  for (;;) {
    auto kind = reader.next(line);
    if (!kind) {
      out.push_back("error:" + kind.error());
      return out;
    }
    switch (*kind) {
      case BatchLineReader::Kind::kLine:
        out.push_back("line:" + line);
        break;
      case BatchLineReader::Kind::kTooLong:
        out.push_back("too long");
        EXPECT_TRUE(line.empty());
        break;
      case BatchLineReader::Kind::kEnd:
        out.push_back("end");
        return out;
    }
  }
}

TEST(BatchLineReader, CutsLinesAndSkipsTheOnesOverTheLimit) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> expected;
  };
  // The limit is 8 bytes without the newline, so "12345678" passes and "123456789" does not. A
  // line over it gives a single "too long", however far over it is. The explicit lengths 5 and 9
  // keep the text after the NUL, where a C string would end.
  const Case cases[] = {
      {"lines", "a\nbb\n", {"line:a", "line:bb", "end"}},
      {"a last line without a newline", "a\nbb", {"line:a", "line:bb", "end"}},
      {"empty lines", "\n\n", {"line:", "line:", "end"}},
      {"no input", "", {"end"}},
      {"NUL and CR are data", std::string("a\0b\r\n", 5), {std::string("line:a\0b\r", 9), "end"}},
      {"exactly the limit", "12345678\nx\n", {"line:12345678", "line:x", "end"}},
      {"one over the limit, then going on", "123456789\nx\n", {"too long", "line:x", "end"}},
      {"far over the limit, last", "123456789012345678901234", {"too long", "end"}},
  };
  for (const auto& c : cases) {
    // Read whole and in small pieces, so that lines and the limit fall across reads.
    for (size_t piece : {size_t{1}, size_t{3}, size_t{1000}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      EXPECT_EQ(read_all(BatchLineReader(pieces(c.input, piece), 8)), c.expected);
    }
  }
}

TEST(BatchLineReader, ReadErrorsEndTheInputAndInterruptionsAreRetried) {
  // The "b" has no newline when the error comes, so it is dropped and not given as a last line.
  EXPECT_EQ(read_all(BatchLineReader(pieces("a\nb", 100, EIO))),
            (std::vector<std::string>{"line:a", "error:Input/output error (os error 5)"}));

  bool interrupted = false;
  auto source = pieces("a\n", 100);
  // The first call fails with EINTR before a byte is served. The reader must call again, without
  // reporting an error or losing the line.
  BatchLineReader reader([&](char* buffer, size_t size) -> ssize_t {
    if (!interrupted) {
      interrupted = true;
      errno = EINTR;
      return -1;
    }
    return source(buffer, size);
  });
  EXPECT_EQ(read_all(std::move(reader)), (std::vector<std::string>{"line:a", "end"}));
}

// A line of 64 MiB, made as it is read: the reader never holds more than the limit.
TEST(BatchLineReader, HoldsNoMoreThanTheLimitWhateverTheLineLength) {
  constexpr size_t kLong = size_t{64} << 20;
  const std::string after = "\n{\"command\":\"clear_debug_logs\"}\n";
  std::string line;
  size_t served = 0, most_held = 0;
  BatchLineReader reader([&](char* buffer, size_t size) -> ssize_t {
    // Sampled at each read, while the long line is still coming in. The capacity counts memory
    // that stays reserved even when the string has been emptied.
    most_held = std::max(most_held, line.capacity());
    if (served >= kLong + after.size()) return 0;
    const size_t n = std::min(size, kLong + after.size() - served);
    for (size_t i = 0; i < n; ++i) {
      const size_t at = served + i;
      // The byte at position kLong is after[0], the newline that ends the long line; the command
      // follows it.
      buffer[i] = at < kLong ? 'x' : after[at - kLong];
    }
    served += n;
    return static_cast<ssize_t>(n);
  });
  EXPECT_EQ(reader.next(line).value(), BatchLineReader::Kind::kTooLong);
  EXPECT_EQ(reader.next(line).value(), BatchLineReader::Kind::kLine);
  EXPECT_EQ(line, "{\"command\":\"clear_debug_logs\"}");
  EXPECT_EQ(reader.next(line).value(), BatchLineReader::Kind::kEnd);
  EXPECT_LE(most_held, kMaxBatchLine);
}

// Each request goes to the runner once, with its command and its arguments ({} for none);
// a line that is no request is answered without it. The runner's result or error is the
// answer.
TEST(BatchLine, AnswersEachRequestThroughTheRunner) {
  struct Case {
    std::string line;
    std::string answer;
    std::string ran;  // "" when the runner must not be called
  };
  const std::vector<Case> cases = {
      {R"({"command":"get_battery_state"})", R"({"ok":{"ran":"get_battery_state"}})",
       "get_battery_state {}"},
      {R"({"command":"set_dpi_xy","args":{"x":800}})", R"({"ok":{"ran":"set_dpi_xy"}})",
       R"(set_dpi_xy {"x":800})"},
      {R"({"command":"fails"})", R"({"error":"fails went wrong"})", "fails {}"},
      {"not json", R"({"error":"Input line is not valid JSON"})", ""},
      {R"({"command":7})", R"({"error":"Input line must be an object with a string \"command\""})",
       ""},
      {R"({"command":"x","args":[1]})", R"({"error":"\"args\" must be an object"})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> ran;
    const Json answer = answer_batch_line(
        c.line, [&](const std::string& command, const Json& args) -> Result<Json> {
          ran.push_back(command + " " + args.dump());
          if (command == "fails") return fail("fails went wrong");
          return Json{{"ran", command}};
        });
    EXPECT_EQ(answer.dump(), c.answer);
    EXPECT_EQ(ran, c.ran.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.ran});
  }
}

}  // namespace
}  // namespace tavrik
