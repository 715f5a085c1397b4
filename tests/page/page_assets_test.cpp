// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the page files compiled into this build: each decodes, is served with the right
// type, and every integrity value in index.html matches the bytes the app serves.
#include <glib.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "app/page_assets.h"

namespace tavrik::app {
namespace {

std::string served(std::string_view path) {
  const EmbeddedAsset* asset = find_asset(page_assets(), path);
  if (!asset) return {};
  auto bytes = decompress_asset(*asset);
  EXPECT_TRUE(bytes) << bytes.error();
  return bytes ? *bytes : std::string();
}

std::string sha384_integrity(const std::string& bytes) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA384);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()),
                    static_cast<gssize>(bytes.size()));
  guint8 digest[48];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* text = g_base64_encode(digest, length);
  std::string out = std::string("sha384-") + text;
  g_free(text);
  return out;
}

TEST(PageAssets, EveryFileDecodesAndHasTheTypeOfItsName) {
  const std::map<std::string, std::string> types = {{".html", "text/html"},
                                                    {".js", "text/javascript"},
                                                    {".css", "text/css"},
                                                    {".png", "image/png"}};
  ASSERT_FALSE(page_assets().empty());
  for (const auto& asset : page_assets()) {
    SCOPED_TRACE(std::string(asset.path));
    auto bytes = decompress_asset(asset);
    ASSERT_TRUE(bytes) << bytes.error();
    auto dot = asset.path.rfind('.');
    ASSERT_NE(dot, std::string_view::npos);
    EXPECT_EQ(asset.mime, types.at(std::string(asset.path.substr(dot))));
  }
  EXPECT_EQ(served("/public/app-icon.png").substr(1, 3), "PNG");
}

TEST(PageAssets, EveryIntegrityValueMatchesTheServedBytes) {
  const std::string html = served("/index.html");
  ASSERT_FALSE(html.empty());

  // Every element naming a page file: <link ... href=...> and <script ... src=...>.
  const std::regex element(R"(<(link|script)\b([^>]*)>)");
  const std::regex attribute(R"re(\b([a-z-]+)="([^"]*)")re");
  std::map<std::string, std::set<std::string>> checked;  // file -> how it is referenced
  for (std::sregex_iterator it(html.begin(), html.end(), element), end; it != end; ++it) {
    std::map<std::string, std::string> attrs;
    const std::string body = (*it)[2];
    for (std::sregex_iterator a(body.begin(), body.end(), attribute); a != end; ++a) {
      attrs[(*a)[1]] = (*a)[2];
    }
    const std::string tag = (*it)[1];
    const std::string file = tag == "script" ? attrs["src"] : attrs["href"];
    SCOPED_TRACE(tag + " " + file);
    ASSERT_FALSE(file.empty()) << "inline scripts are not allowed";
    const std::string bytes = served(file);
    ASSERT_FALSE(bytes.empty()) << "referenced file is not served";
    EXPECT_EQ(attrs["integrity"], sha384_integrity(bytes));
    EXPECT_EQ(attrs["crossorigin"], "anonymous");
    checked[file].insert(tag == "script" ? "script" : attrs["rel"]);
  }

  // Three style sheets and the page script, which is also preloaded.
  int sheets = 0;
  int scripts = 0;
  for (const auto& [file, uses] : checked) {
    if (uses.contains("stylesheet")) ++sheets;
    if (uses.contains("script")) {
      ++scripts;
      EXPECT_TRUE(uses.contains("modulepreload")) << file;
      EXPECT_TRUE(std::regex_match(file, std::regex(R"(/tavrik-ui-[0-9a-f]+\.js)"))) << file;
    }
  }
  EXPECT_EQ(sheets, 3);
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(html.find(" style="), std::string::npos) << "no style attributes in markup";
}

// The policy the app sends as a header with every file is the one index.html states, and
// it allows nothing from outside the app.
TEST(PageAssets, TheHeaderPolicyIsTheDocumentsPolicy) {
  const std::string policy(page_content_security_policy());
  EXPECT_NE(policy.find("default-src 'self'"), std::string::npos) << policy;
  EXPECT_NE(policy.find("object-src 'none'"), std::string::npos) << policy;
  const std::string html = served("/index.html");
  const std::regex meta(R"re(<meta http-equiv="Content-Security-Policy" content="([^"]*)")re");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(html, match, meta));
  EXPECT_EQ(match[1].str(), policy);
}

}  // namespace
}  // namespace tavrik::app
