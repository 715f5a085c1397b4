// SPDX-License-Identifier: GPL-3.0-or-later
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/page_assets.h"

namespace tavrik::app {
namespace {

// Checks how page files are found by path and decompressed. The tests compress sample text with
// Brotli at run time and describe it in EmbeddedAsset records; these point into the compressed
// vectors, which must therefore outlive them. Lookup is judged by the path of the asset found,
// decompression by the text or the error it gives.
std::vector<unsigned char> compress(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Goes in as the capacity of `out` and comes back as the number of bytes written, to which the
  // buffer is then cut.
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
      reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

const std::string kHtml = "<!doctype html><title>t</title>";
const std::string kScript(5000, 'x');

TEST(AssetStore, FindsFilesByExactPathAndServesIndexForTheRoot) {
  auto html = compress(kHtml);
  auto script = compress(kScript);
  const EmbeddedAsset assets[] = {
      {"/index.html", "text/html", html.data(), html.size(), kHtml.size()},
      {"/tavrik-ui-0123.js", "text/javascript", script.data(), script.size(), kScript.size()},
  };
  struct Case {
    const char* path;
    const char* found;  // null: none
  };
  // Only "/" and the empty path stand for the index. The refused paths differ from a stored one by
  // case, a trailing slash, a missing leading slash or a parent step: nothing is normalised before
  // the comparison.
  for (const Case& c : {Case{"/index.html", "/index.html"}, Case{"/", "/index.html"},
                        Case{"", "/index.html"}, Case{"/tavrik-ui-0123.js", "/tavrik-ui-0123.js"},
                        Case{"/tavrik-ui-0123.JS", nullptr}, Case{"/index.html/", nullptr},
                        Case{"index.html", nullptr}, Case{"/../index.html", nullptr}}) {
    SCOPED_TRACE(c.path);
    const EmbeddedAsset* asset = find_asset(assets, c.path);
    if (!c.found) {
      EXPECT_EQ(asset, nullptr);
    } else {
      ASSERT_NE(asset, nullptr);
      EXPECT_EQ(asset->path, c.found);
    }
  }
}

TEST(AssetStore, DecompressesToTheOriginalBytes) {
  auto script = compress(kScript);
  EmbeddedAsset asset{"/a.js", "text/javascript", script.data(), script.size(), kScript.size()};
  auto bytes = decompress_asset(asset);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, kScript);
}

TEST(AssetStore, RejectsDataThatDoesNotDecodeToTheRecordedSize) {
  auto good = compress(kScript);
  auto truncated = good;
  truncated.resize(truncated.size() / 2);
  auto garbage = std::vector<unsigned char>{0xde, 0xad, 0xbe, 0xef, 0x00, 0x11};
  struct Case {
    const char* name;
    const std::vector<unsigned char>* data;
    size_t original_size;
  };
  // The first two rows hold a valid stream of 5000 bytes, recorded as 4999 and 5001, so a clean
  // decode is not enough: the size must match exactly. The last two record 5000, but their streams
  // cannot be decoded.
  for (const Case& c : {Case{"longer than recorded", &good, kScript.size() - 1},
                        Case{"shorter than recorded", &good, kScript.size() + 1},
                        Case{"truncated stream", &truncated, kScript.size()},
                        Case{"not brotli", &garbage, kScript.size()}}) {
    SCOPED_TRACE(c.name);
    EmbeddedAsset asset{"/a.js", "text/javascript", c.data->data(), c.data->size(),
                        c.original_size};
    auto bytes = decompress_asset(asset);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), "Embedded page file /a.js is corrupt");
  }
}

}  // namespace
}  // namespace tavrik::app
