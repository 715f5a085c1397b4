// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/file_dialogs.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/window_hooks.h"

namespace tavrik::app {

namespace {

// Turns a file request into a native dialog and its outcome into an answer. run_file_request shows
// the dialog and returns at once; request, answer and dialog wait in a heap-allocated Pending
// until on_response takes them back, and complete then starts the read or write whose callback
// answers. g_dialog_open is set when a dialog is shown and cleared by its response, which keeps a
// second one out. A path supplied by the hook goes straight to complete, without a dialog or a
// look at that flag.
struct Pending {
  FileRequest request;
  FileAnswer answer;
  GtkFileChooserNative* dialog = nullptr;
};

// One dialog at a time: the page's buttons cannot reach a second while the first is modal,
// but a script could.
bool g_dialog_open = false;

// Does the work once the user chose `path` (or cancelled: nullopt) and answers when it is
// done; the file is read or written off the main loop.
void complete(FileRequest request, const std::optional<std::string>& path, FileAnswer answer) {
  if (!path) {
    answer(Json(nullptr));
    return;
  }
  // Taken out before the work starts, because the callbacks run later and can no longer use the
  // path reference.
  std::string name = file_display_name(*path);
  if (request.kind == FileRequest::Kind::kSave) {
    write_text_file(*path, std::move(request.text),
                    [answer = std::move(answer), name = std::move(name)](Status written) {
                      if (!written) {
                        answer(std::move(written).take_error());
                        return;
                      }
                      answer(Json{{"name", name}});
                    });
    return;
  }
  read_text_file(*path,
                 [answer = std::move(answer), name = std::move(name)](Result<std::string> text) {
                   if (!text) {
                     answer(std::move(text).take_error());
                     return;
                   }
                   answer(Json{{"name", name}, {"text", std::move(*text)}});
                 });
}

// The chosen file as a local path; a location that is not a local file cannot be used.
Result<std::string> chosen_path(GtkFileChooser* chooser) {
  g_autoptr(GFile) file = gtk_file_chooser_get_file(chooser);
  if (!file) return fail("No file was chosen");
  g_autofree char* local = g_file_get_path(file);
  // GIO gives no path for a location without a local one, so the error names its URI instead.
  if (!local) {
    g_autofree char* uri = g_file_get_uri(file);
    return fail(std::string("Could not use ") + uri + ": not a local file");
  }
  return std::string(local);
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back ownership of what run_file_request allocated, so each return below frees it.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  // Cleared before any answer is given, so the code that receives the answer may ask for another
  // dialog.
  g_dialog_open = false;
  // Closing the dialog counts as cancelling too: any response but accept answers null.
  if (response != GTK_RESPONSE_ACCEPT) {
    g_object_unref(pending->dialog);
    pending->answer(Json(nullptr));
    return;
  }
  auto path = chosen_path(GTK_FILE_CHOOSER(dialog));
  // The native dialog belongs to whoever created it, so this reference is released here, after the
  // path has been copied out of the chooser.
  g_object_unref(pending->dialog);
  if (!path) {
    pending->answer(std::move(path).take_error());
    return;
  }
  complete(std::move(pending->request), std::move(*path), std::move(pending->answer));
}

void add_filters(GtkFileChooser* chooser) {
  GtkFileFilter* yaml = gtk_file_filter_new();
  gtk_file_filter_set_name(yaml, "YAML files");
  gtk_file_filter_add_pattern(yaml, "*.yaml");
  gtk_file_filter_add_pattern(yaml, "*.yml");
  gtk_file_chooser_add_filter(chooser, yaml);  // takes the floating reference
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, "All files");
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(chooser, all);
}

}  // namespace

void run_file_request(GtkWindow* parent, FileRequest request, FileAnswer answer) {
  if (auto chosen = hooks::file_dialog_answer(request)) {
    complete(std::move(request), *chosen, std::move(answer));
    return;
  }
  if (g_dialog_open) {
    answer(fail("Another file dialog is already open"));
    return;
  }
  // Read before the request is moved into Pending below; the suggested name is used before that
  // move as well.
  const bool save = request.kind == FileRequest::Kind::kSave;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      save ? "Save to File" : "Open File", parent,
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, save ? "_Save" : "_Open",
      "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.suggested_name.empty()) {
      gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
    }
  }
  // The signal handler gets a bare pointer and frees it at the response, so nothing here may
  // delete it.
  auto* pending = new Pending{std::move(request), std::move(answer), dialog};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  g_dialog_open = true;
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace tavrik::app
