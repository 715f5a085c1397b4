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

// The value of one YAML document; the error names the position ("... at line 2, column 1").
Result<Json> read_yaml(const std::string& text);

// The comment written after the value of `key` in `object`; empty for none.
using YamlComment = std::function<std::string(const Json& object, const std::string& key)>;

// The value as a block-style YAML document ending in a newline, with the comments `comment`
// gives written after values (`key: 224 # Left Control`).
Result<std::string> write_yaml(const Json& value, const YamlComment& comment = {});

}  // namespace tavrik::cli
