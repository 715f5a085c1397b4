// SPDX-License-Identifier: GPL-3.0-or-later
#include <brotli/decode.h>

#include "app/page_assets.h"

namespace tavrik::app {

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> assets, std::string_view path) {
  if (path == "/" || path.empty()) path = "/index.html";
  for (const auto& asset : assets) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

Result<std::string> decompress_asset(const EmbeddedAsset& asset) {
  // One spare byte: a stream that decodes to more than the recorded size must not pass as
  // a complete file.
  std::string out(asset.original_size + 1, '\0');
  size_t decoded = out.size();
  auto status = BrotliDecoderDecompress(asset.size, asset.data, &decoded,
                                        reinterpret_cast<uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.original_size) {
    return fail("Embedded page file " + std::string(asset.path) + " is corrupt");
  }
  out.resize(decoded);
  return out;
}

}  // namespace tavrik::app
