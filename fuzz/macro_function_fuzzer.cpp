// SPDX-License-Identifier: GPL-3.0-or-later
// Macro function byte streams as the device might return them: decoding must never crash;
// every decoded stream must encode, and the encoding must decode and re-encode unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "codecs/macro_codec.h"

using namespace tavrik;

namespace {
void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "macro function fuzzer: %s\n", what);
    std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto ops = decode_macro_function(std::span<const uint8_t>(data, size));
  if (!ops) return 0;

  auto reread = MacroDefinition::from_json(Json(MacroDefinition{1, std::nullopt, *ops}));
  check(reread && reread->operations == *ops, "JSON form does not read back");

  auto encoded = encode_macro_function(*ops);
  check(encoded.ok(), "decoded operations do not encode");
  auto again = decode_macro_function(*encoded);
  check(again.ok(), "encoder output does not decode");
  auto re_encoded = encode_macro_function(*again);
  check(re_encoded.ok() && *re_encoded == *encoded, "encoder output is not a fixed point");
  return 0;
}
