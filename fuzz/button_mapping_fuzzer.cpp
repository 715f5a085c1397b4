// SPDX-License-Identifier: GPL-3.0-or-later
// Button records as the device might return them: decoding must never crash, and what
// the encoder makes of a decoded assignment must decode and re-encode to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codecs/button_mapping.h"
#include "fuzz_support.h"

using namespace tavrik;
using fuzz::check;

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t record[7] = {};
  std::memcpy(record, data, size < 7 ? size : 7);
  const bool hypershift = size > 7 && (data[7] & 1);

  auto decoded =
      decode_button_mapping("red", "aim", hypershift, std::span<const uint8_t, 7>(record));
  if (!decoded) return 0;

  // The record survives its own JSON form.
  auto reread = ButtonMappingState::from_json(Json(*decoded));
  check(reread && reread->category == decoded->category && reread->payload == decoded->payload,
        "JSON form does not read back");

  auto encoded = encode_button_mapping(*decoded);
  if (!encoded) return 0;  // e.g. a "fixed" DPI switch read back without its stage
  auto again = decode_button_mapping("red", "aim", hypershift,
                                     std::span<const uint8_t, 7>(encoded->data() + 3, 7));
  check(again.ok(), "encoder output does not decode");
  auto re_encoded = encode_button_mapping(*again);
  check(re_encoded.ok() && *re_encoded == *encoded, "encoder output is not a fixed point");
  return 0;
}
