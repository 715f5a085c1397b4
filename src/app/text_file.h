// SPDX-License-Identifier: GPL-3.0-or-later
// The text files the page saves and opens through the desktop's file dialogs: reading one
// (bounded, UTF-8 only) and replacing one safely, both off the main loop, and the messages
// between the page's file bridge and the window.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "codecs/result.h"

namespace tavrik::app {

// Backups of a profile or of all macros are a few KiB; anything this large is not one.
inline constexpr size_t kMaxTextFileBytes = size_t{4} * 1024 * 1024;

// The last component of `path`, as the messages name the file.
std::string file_display_name(std::string_view path);

// Reading and saving run on GIO's worker threads, never on the calling thread: each call
// returns at once, and its answer arrives later through the main context that was the
// calling thread's default when the call was made (the GTK main loop in the app). Errors
// name the file and give the system's reason.

using TextAnswer = std::function<void(Result<std::string>)>;

// Reads the regular file at `path`: at most `max_bytes` bytes of UTF-8 (a leading byte
// order mark is dropped). Its type is looked up first, without opening it, so a FIFO, a
// socket or a device node (where an open could block or have side effects) is refused
// unopened; a file that turns out longer than the limit is refused without reading on.
void read_text_file(const std::string& path, TextAnswer answer,
                    size_t max_bytes = kMaxTextFileBytes);

using SaveAnswer = std::function<void(Status)>;

// Replaces the file at `path` with `text`, or creates it. A file is replaced as the same
// file: GIO writes a private temporary file beside it and renames it over the old one
// where that keeps the owner, group and mode; where it would not (a hard link, a symbolic
// link, a file of another owner, a folder that takes no new files) and where the file has
// an ACL or extended attributes, the file is rewritten in place. A symbolic link is
// followed, also when its target does not exist yet. Anything but a regular file is refused
// unopened.
void write_text_file(const std::string& path, std::string text, SaveAnswer answer);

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
