// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/text.h"

namespace tavrik {

// Stateless string helpers. Splitting returns views, so the buffer behind `text` must outlive
// them, while joining and base_name build new strings and replace_all edits in place.
std::vector<std::string_view> split_lines(std::string_view text, LineEnd ends) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // Without a newline the rest becomes empty, which ends the loop: "a\nb" gives "a", then "b".
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    if (ends == LineEnd::kNewlineOrCrLf && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

namespace {

template <class Text>
std::string join_texts(std::span<const Text> items, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace

std::string join(std::span<const std::string> items, std::string_view separator) {
  return join_texts(items, separator);
}

std::string join(std::span<const std::string_view> items, std::string_view separator) {
  return join_texts(items, separator);
}

std::string base_name(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  // A path that ends in '/' gives an empty string.
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // An empty `from` matches at every position, so the loop below would never end.
  if (from.empty()) return;
  // Resuming past the inserted text ends the search even when `to` contains `from`: "a" to "aa"
  // turns "aba" into "aabaa".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace tavrik
