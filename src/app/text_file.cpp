// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/text_file.h"

#include <gio/gio.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>

#include "app/bridge_protocol.h"
#include "codecs/json.h"
#include "codecs/utf8.h"

namespace tavrik::app {

namespace {

// The system's reason in a GIO error: its messages end in the errno text ("Error opening
// file “…”: Permission denied" gives "Permission denied").
std::string reason(const GError* error) {
  const std::string_view message = error->message;
  const size_t colon = message.rfind(": ");
  return std::string(colon == std::string_view::npos ? message : message.substr(colon + 2));
}

std::string reason(int error) { return g_strerror(error); }

Error open_failure(std::string_view path, const std::string& why) {
  return fail("Could not open " + file_display_name(path) + ": " + why);
}

Error save_failure(std::string_view path, const std::string& why) {
  return fail("Could not save " + file_display_name(path) + ": " + why);
}

constexpr const char* kNotRegular = "not a regular file";

bool is_utf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Step step = utf8_step(text, pos);
    if (!step.valid) return false;
    pos += step.length;
  }
  return true;
}

std::string too_large(size_t max_bytes) {
  constexpr size_t kMiB = size_t{1024} * 1024;
  return "the file is larger than " + (max_bytes % kMiB == 0
                                           ? std::to_string(max_bytes / kMiB) + " MiB"
                                           : std::to_string(max_bytes) + " bytes");
}

// One read or save in flight: owned by whichever GIO callback runs next.
struct Job {
  explicit Job(const std::string& target)
      : path(target), file(g_file_new_for_path(target.c_str())) {}
  ~Job() {
    g_object_unref(file);
    if (bytes) g_bytes_unref(bytes);
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  std::string path;
  GFile* file;
  size_t max_bytes = 0;  // read: the limit
  TextAnswer text_answer;
  GBytes* bytes = nullptr;  // save: what to write
  SaveAnswer save_answer;
};

std::unique_ptr<Job> take(gpointer data) { return std::unique_ptr<Job>(static_cast<Job*>(data)); }

// ---- Reading ----

// One block past the limit is enough to tell a file that is longer than it said.
gboolean read_more(const char*, goffset read_so_far, gpointer data) {
  return static_cast<uint64_t>(read_so_far) <= static_cast<Job*>(data)->max_bytes;
}

void on_loaded(GObject*, GAsyncResult* result, gpointer data) {
  auto job = take(data);
  g_autofree char* contents = nullptr;
  gsize length = 0;
  g_autoptr(GError) error = nullptr;
  if (!g_file_load_partial_contents_finish(job->file, result, &contents, &length, nullptr,
                                           &error)) {
    job->text_answer(open_failure(job->path, reason(error)));
    return;
  }
  std::string text(contents, length);
  if (text.size() > job->max_bytes) {
    job->text_answer(open_failure(job->path, too_large(job->max_bytes)));
    return;
  }
  if (!is_utf8(text)) {
    job->text_answer(open_failure(job->path, "the file is not UTF-8 text"));
    return;
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  job->text_answer(std::move(text));
}

// The type and size, looked up without opening the file: only a regular file is opened.
void on_read_info(GObject*, GAsyncResult* result, gpointer data) {
  auto job = take(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GFileInfo) info = g_file_query_info_finish(job->file, result, &error);
  if (!info) {
    job->text_answer(open_failure(job->path, reason(error)));
    return;
  }
  const GFileType type = g_file_info_get_file_type(info);
  const goffset size = g_file_info_get_size(info);
  switch (type) {
    case G_FILE_TYPE_REGULAR:
      break;
    case G_FILE_TYPE_DIRECTORY:
      job->text_answer(open_failure(job->path, reason(EISDIR)));
      return;
    case G_FILE_TYPE_SYMBOLIC_LINK:  // a link to nothing
      job->text_answer(open_failure(job->path, reason(ENOENT)));
      return;
    default:
      job->text_answer(open_failure(job->path, kNotRegular));
      return;
  }
  if (size < 0 || static_cast<uint64_t>(size) > job->max_bytes) {
    job->text_answer(open_failure(job->path, too_large(job->max_bytes)));
    return;
  }
  GFile* file = job->file;
  g_file_load_partial_contents_async(file, nullptr, read_more, on_loaded, job.release());
}

// ---- Saving ----

// Takes the error (none: saved).
void answer_saved(std::unique_ptr<Job> job, GError* taken) {
  g_autoptr(GError) error = taken;
  if (!error) {
    job->save_answer(ok_status());
    return;
  }
  job->save_answer(save_failure(job->path, reason(error)));
}

void on_replaced(GObject*, GAsyncResult* result, gpointer data) {
  auto job = take(data);
  GError* error = nullptr;
  g_file_replace_contents_finish(job->file, result, nullptr, &error);
  answer_saved(std::move(job), error);
}

// On a worker thread: the file truncated and written through the descriptor it already
// has, so the inode, and everything attached to it, stays.
void rewrite_in_place(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<Job*>(data);
  GError* error = nullptr;
  GFileIOStream* stream = g_file_open_readwrite(job->file, nullptr, &error);
  if (stream) {
    gsize size = 0;
    const void* text = g_bytes_get_data(job->bytes, &size);
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(stream));
    const bool written = g_seekable_truncate(G_SEEKABLE(stream), 0, nullptr, &error) &&
                         g_output_stream_write_all(out, text, size, nullptr, nullptr, &error);
    const bool closed = g_io_stream_close(G_IO_STREAM(stream), nullptr, written ? &error : nullptr);
    g_object_unref(stream);
    if (written && closed) {
      g_task_return_boolean(task, TRUE);
      return;
    }
  }
  g_task_return_error(task, error);
}

void on_rewritten(GObject*, GAsyncResult* result, gpointer data) {
  auto job = take(data);
  GError* error = nullptr;
  g_task_propagate_boolean(G_TASK(result), &error);
  answer_saved(std::move(job), error);
}

// A POSIX ACL or extended attributes of the user's own belong to the inode, and GIO's
// replacement by renaming would leave them behind (an ACL narrower than the mode it
// leaves would even widen who may read the file).
bool has_attachments(GFileInfo* info) {
  if (g_file_info_has_attribute(info, "xattr-sys::system.posix_acl_access")) return true;
  g_auto(GStrv) user = g_file_info_list_attributes(info, "xattr");
  return user && *user;
}

void on_save_info(GObject*, GAsyncResult* result, gpointer data) {
  auto job = take(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GFileInfo) info = g_file_query_info_finish(job->file, result, &error);
  bool exists = info != nullptr;
  bool in_place = false;
  if (!info) {
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) {
      answer_saved(std::move(job), g_steal_pointer(&error));
      return;
    }
  } else {
    const GFileType type = g_file_info_get_file_type(info);
    in_place = type == G_FILE_TYPE_REGULAR && has_attachments(info);
    if (type == G_FILE_TYPE_SYMBOLIC_LINK) {
      exists = false;  // a link to nothing: GIO creates the file it names
    } else if (type == G_FILE_TYPE_DIRECTORY) {
      job->save_answer(save_failure(job->path, reason(EISDIR)));
      return;
    } else if (type != G_FILE_TYPE_REGULAR) {
      job->save_answer(save_failure(job->path, kNotRegular));
      return;
    }
  }
  if (in_place) {
    g_autoptr(GTask) task = g_task_new(job->file, nullptr, on_rewritten, job.get());
    g_task_set_task_data(task, job.release(), nullptr);
    g_task_run_in_thread(task, rewrite_in_place);
    return;
  }
  // No backup and no etag; without REPLACE_DESTINATION GIO keeps the old file's owner,
  // group and mode, follows a symbolic link and writes a hard-linked file in place. An
  // existing file's temporary copy is created private (0600) and only then given the old
  // mode, so no one can open it in between; a new file gets the usual 0666 less umask.
  const auto flags = exists ? G_FILE_CREATE_PRIVATE : G_FILE_CREATE_NONE;
  GFile* file = job->file;
  GBytes* bytes = job->bytes;
  g_file_replace_contents_bytes_async(file, bytes, nullptr, FALSE, flags, nullptr, on_replaced,
                                      job.release());
}

constexpr const char* kSaveAttributes =
    G_FILE_ATTRIBUTE_STANDARD_TYPE ",xattr::*,xattr-sys::system.posix_acl_access";

}  // namespace

std::string file_display_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos || path.size() == 1 ? path
                                                                         : path.substr(slash + 1));
}

void read_text_file(const std::string& path, TextAnswer answer, size_t max_bytes) {
  auto job = std::make_unique<Job>(path);
  job->max_bytes = max_bytes;
  job->text_answer = std::move(answer);
  GFile* file = job->file;
  g_file_query_info_async(file, G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE,
                          G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr, on_read_info,
                          job.release());
}

void write_text_file(const std::string& path, std::string text, SaveAnswer answer) {
  auto job = std::make_unique<Job>(path);
  auto* kept = new std::string(std::move(text));
  job->bytes = g_bytes_new_with_free_func(
      kept->data(), kept->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, kept);
  job->save_answer = std::move(answer);
  GFile* file = job->file;
  g_file_query_info_async(file, kSaveAttributes, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT,
                          nullptr, on_save_info, job.release());
}

Result<FileRequest> parse_file_request(std::string_view message) {
  TAVRIK_ASSIGN_OR_RETURN(const Json json,
                          parse_json_object(message, {.not_an_object = "Malformed file request",
                                                      .refused = "Malformed file request: it "}));
  auto op = json.find("op");
  if (op == json.end() || !op->is_string()) return fail("Malformed file request: no operation");
  FileRequest request;
  if (*op == "open") {
    request.kind = FileRequest::Kind::kOpen;
    return request;
  }
  if (*op != "save") return fail("Malformed file request: unknown operation");
  auto name = json.find("name");
  auto text = json.find("text");
  if (name == json.end() || !name->is_string() || text == json.end() || !text->is_string()) {
    return fail("Malformed file request: a save needs a name and a text");
  }
  request.kind = FileRequest::Kind::kSave;
  request.suggested_name = file_display_name(name->get<std::string>());
  if (request.suggested_name == "/" || request.suggested_name == "." ||
      request.suggested_name == "..") {
    request.suggested_name.clear();
  }
  request.text = text->get<std::string>();
  return request;
}

std::string files_bridge_script(std::string_view handler) {
  return reply_channel_script(handler, "__TAVRIK_FILES__", R"JS({
    save: (name, text) => ask(() => ({ op: "save", name: String(name), text: String(text) })),
    open: () => ask(() => ({ op: "open" })),
  })JS");
}

}  // namespace tavrik::app
