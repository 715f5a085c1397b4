// SPDX-License-Identifier: GPL-3.0-or-later
// YAML text to and from JSON values, as the page's profile and macro texts use it: block
// style on output, any style on input, scalars typed by the YAML 1.2 core schema.
#pragma once

#include <functional>
#include <string>

#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik::cli {

// What the reader takes: the page's bounds on length and nesting.
constexpr size_t kMaxYamlLength = size_t{1} << 19;
constexpr int kMaxYamlDepth = 64;
// The values a text may stand for, and the characters of text they hold, each alias counted
// as what it repeats: a few hundred bytes of aliases of aliases would otherwise stand for
// billions of values, or of copies of one long text. A text without aliases never comes
// near either (every value takes at least one character of it, and its text is in it).
constexpr size_t kMaxYamlValues = kMaxYamlLength;
constexpr size_t kMaxYamlCharacters = kMaxYamlLength;

// The value of one YAML document; the error names the position ("... at line 2, column 1").
// Refuses a text longer, deeper or standing for more values than the bounds above (lower
// bounds may be given), and one holding a NUL character.
struct YamlBounds {
  size_t values = kMaxYamlValues;
  size_t characters = kMaxYamlCharacters;
};
Result<Json> read_yaml(const std::string& text, const YamlBounds& bounds = {});

// The comment written after the value of `key` in `object`; empty for none.
using YamlComment = std::function<std::string(const Json& object, const std::string& key)>;

// The value as a block-style YAML document ending in a newline, with the comments `comment`
// gives written after values (`key: 224 # Left Control`).
Result<std::string> write_yaml(const Json& value, const YamlComment& comment = {});

}  // namespace tavrik::cli
