// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/selftest_runner.h"

#include <algorithm>

#include "codecs/text.h"

#include "backend/device_parts/transport.h"
#include "commands/selftest.h"

namespace tavrik {

namespace selftest {

// Supplies the comparisons and wording that the passes build their checks from. Both values are
// parsed again as nlohmann::json, whose objects keep their keys sorted, so key order drops out
// while the order inside arrays still counts.
bool same(const Json& a, const Json& b) {
  return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

std::string compact(const Json& value) { return dump_json(value); }

std::string verdict_of(const std::string& error) {
  if (error.ends_with(kUnsupportedCommandError)) return "unsupported";
  if (error.ends_with(kStoppedError)) return "stopped";
  return "fail";
}

std::string differences(const Json& now, const Json& was) {
  if (!now.is_object() || !was.is_object()) return compact(now) + " (was " + compact(was) + ")";
  std::vector<std::string> out;
  // Walks the old fields, so a key found only in `now` is not listed, and one that is gone shows
  // as null. An interval of 2 that was 1 gives "pollingRateMs 2 (was 1)".
  for (const auto& [key, value] : was.items()) {
    const Json current = now.contains(key) ? now[key] : Json();
    if (!same(current, value))
      out.push_back(key + " " + compact(current) + " (was " + compact(value) + ")");
  }
  return join(out, ", ");
}

Result<DeviceSummary> connected_summary(AppState& state) {
  return with_device(state,
                     [](ConnectedDevice& d) -> Result<DeviceSummary> { return d.summary(); });
}

}  // namespace selftest

std::string shell_quote(const std::string& text) {
  // Empty text is not plain: without quotes the shell would see no argument at all.
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-./:=@%+,").find(c) != std::string_view::npos;
  });
  if (plain) return text;
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace tavrik
