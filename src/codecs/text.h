// SPDX-License-Identifier: GPL-3.0-or-later
// Plain text: splitting into lines, joining with a separator, the last part of a path and
// replacing every occurrence of a text. No I/O.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrik {

enum class LineEnd {
  kNewline,        // a line ends at '\n'; a '\r' before it stays part of the line
  kNewlineOrCrLf,  // a line ends at '\n' or "\r\n"; a '\r' at the very end goes too
};

// The lines of `text`, without their line ends. The last line needs no newline; a newline
// at the very end starts no further line, so "" and "\n" give none and one empty line.
// The views point into `text`.
std::vector<std::string_view> split_lines(std::string_view text, LineEnd ends = LineEnd::kNewline);

// `items` with `separator` between each two.
std::string join(std::span<const std::string> items, std::string_view separator);
std::string join(std::span<const std::string_view> items, std::string_view separator);

// What follows the last '/' of `path` (all of it when it has none).
std::string base_name(std::string_view path);

// `text` with every occurrence of `from` replaced by `to`, left to right; what a replacement
// puts in is not searched again. An empty `from` changes nothing.
void replace_all(std::string& text, std::string_view from, std::string_view to);

}  // namespace tavrik
