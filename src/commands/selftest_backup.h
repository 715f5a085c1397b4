// SPDX-License-Identifier: GPL-3.0-or-later
// The write pass's backup file: gathered from the mouse and written (the user's alone,
// whole or not at all) before anything is changed, and read back, checked value by value,
// before a restore puts anything on the mouse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/app_state.h"
#include "codecs/json.h"
#include "codecs/result.h"
#include "commands/selftest_runner.h"

namespace tavrik {

struct SelfTestOptions;

// Whether every value a backup would put on the mouse is one its tables hold (profile,
// scroll mode, polling interval, DPI values and stages, button assignments, LED regions and
// effects, lift mode, macro ids and operations), so that a file changed since it was
// written is refused before anything is written. The error names the field, as
// "bundle.basic.pollingRateMs: Unsupported polling interval '3' (one of: 1, 2, 4, 8, 16)".
Status check_self_test_backup(const Json& backup);

// The backup `text` read from `path` (named in the errors): a JSON object of the backup's
// kind whose every value passes check_self_test_backup.
Result<Json> parse_self_test_backup(std::string_view text, const std::string& path);

// The backup file at `path`, as parse_self_test_backup gives it. Only a regular file is
// read, without blocking, and at most 16 MiB of it.
Result<Json> read_self_test_backup(const std::string& path);

namespace selftest {

// Everything the write pass touches, gathered and written to the backup file.
// Moving it moves a JSON value, a string and an optional id, none of which throws.
struct Backup {  // NOLINT(bugprone-exception-escape)
  Json document;
  std::string path;  // empty: kept in memory only
  // The lowest macro id nothing uses, which the write pass writes its macro to; none when
  // every id is in use.
  std::optional<uint16_t> test_macro_id;
};

// Gathers the backup through `pass` and writes it to `dir` (a new file in it), or keeps it in
// memory only when `dir` is empty.
Result<Backup> write_backup(Pass& pass, const SelfTestOptions& options, const DeviceSummary& device,
                            const std::string& dir, uint64_t now_ms);

}  // namespace selftest

}  // namespace tavrik
