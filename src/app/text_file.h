// The text files the page saves and opens through the desktop's file dialogs: reading one
// (bounded, UTF-8 only), replacing one safely, and the messages between the page's file
// bridge and the window. Errors name the file and give the system's reason.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "backend/result.h"

namespace tavrik::app {

// Backups of a profile or of all macros are a few KiB; anything this large is not one.
inline constexpr size_t kMaxTextFileBytes = size_t{4} * 1024 * 1024;

// The last component of `path`, as the messages name the file.
std::string file_display_name(std::string_view path);

// The text of the regular file at `path`: at most `max_bytes` bytes of UTF-8 (a leading
// byte order mark is dropped). Never blocks on a FIFO or a device node.
Result<std::string> read_text_file(const std::string& path, size_t max_bytes = kMaxTextFileBytes);

// Replaces the file at `path` (or creates it) with `text`: written to a new file beside it
// and renamed over it, so a failure leaves any earlier file whole. An existing file keeps
// its permissions; a symbolic link keeps pointing at the file it names.
Status write_text_file(const std::string& path, std::string_view text);

// One request of the page's file bridge: {"op":"save","name":suggested,"text":text} or
// {"op":"open"}.
struct FileRequest {
  enum class Kind { kSave, kOpen };
  Kind kind = Kind::kOpen;
  std::string suggested_name;  // save: a file name without directories
  std::string text;            // save: what to write
};
Result<FileRequest> parse_file_request(std::string_view message);

// The user script that defines window.__TAVRIK_FILES__ (save(name, text) and open(), each
// giving a promise) on top of the message handler named `handler`.
std::string files_bridge_script(std::string_view handler);

}  // namespace tavrik::app
