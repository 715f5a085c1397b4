// SPDX-License-Identifier: GPL-3.0-or-later
// tavrikctl's YAML reader, any bytes, as `profile import` and `macro import` read a file:
// it must answer with a value or an error, never with more values than its bound (aliases
// counted as what they repeat) or nesting deeper than its bound; and the value, written as
// YAML again (as `profile export` writes), must read back as the same value. Inputs that are
// not UTF-8 are passed over.
#include <cstdint>
#include <string>

#include "cli/yaml_json.h"
#include "codecs/json.h"
#include "codecs/utf8.h"
#include "fuzz_support.h"

using namespace tavrik;
using fuzz::check;

namespace {

// The values in `value` (itself included) and how deep its collections nest.
void measure(const Json& value, size_t depth, size_t& values, size_t& deepest) {
  ++values;
  if (!value.is_array() && !value.is_object()) return;
  deepest = std::max(deepest, depth + 1);
  for (const auto& [key, item] : value.items()) {
    if (value.is_object()) ++values;  // the key
    measure(item, depth + 1, values, deepest);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // YAML is Unicode text, as the page's reader takes it: bytes that are not UTF-8 come back
  // as escapes of other characters.
  if (utf8_lossy(text) != text) return 0;
  // Bounds well below tavrikctl's: the same counting, at a cost per input that lets the
  // fuzzer go on (at the full bounds one input may take 500 MB and seconds, as it should).
  const cli::YamlBounds bounds{cli::kMaxYamlValues / 64, cli::kMaxYamlCharacters / 64};
  auto value = cli::read_yaml(text, bounds);
  if (!value) {
    check(!value.error().empty(), "an empty error");
    return 0;
  }
  size_t values = 0, deepest = 0;
  measure(*value, 0, values, deepest);
  check(values <= bounds.values, "more values than the bound");
  check(deepest <= static_cast<size_t>(cli::kMaxYamlDepth), "nested deeper than the bound");

  auto written = cli::write_yaml(*value);
  check(static_cast<bool>(written), "a value read could not be written");
  auto again = cli::read_yaml(*written, bounds);
  if (!again) check(false, "what was written does not read back:", again.error() + "\n" + *written);
  // Compared as JSON text: NaN is unequal to itself, and both write as null.
  check(dump_json(*again) == dump_json(*value), "what was written reads back otherwise:", *written);
  return 0;
}
