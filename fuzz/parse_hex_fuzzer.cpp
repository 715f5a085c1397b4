// SPDX-License-Identifier: GPL-3.0-or-later
// Hex text from the page: parsing must never crash, the bytes it gives must render back
// to text that parses to the same bytes, and an error about valid UTF-8 input must itself
// be valid UTF-8.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "codecs/hex_text.h"
#include "codecs/utf8.h"

using namespace tavrik;

namespace {
void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "hex fuzzer: %s\n", what);
    std::abort();
  }
}
bool valid_utf8(std::string_view text) { return utf8_lossy(text) == text; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto bytes = parse_hex_bytes(text);
  if (!bytes) {
    check(!valid_utf8(text) || valid_utf8(bytes.error()), "error message is not valid UTF-8");
    return 0;
  }
  check(bytes->size() * 2 <= size, "more bytes than hex digits");
  const std::string hex = bytes_to_hex_compact(*bytes);
  auto again = parse_hex_bytes(hex);
  check(again.ok() && *again == *bytes, "rendered hex does not parse back");
  return 0;
}
