// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's own save and open dialogs (GtkFileChooserNative, so a sandboxed build goes
// through the portal) for the page's file requests. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "app/text_file.h"
#include "codecs/json.h"
#include "codecs/result.h"

namespace tavrik::app {

// The answer to a request: {"name": file name} after a save, {"name", "text"} after an
// open, null when the user cancelled, or the error text naming the file and the reason.
using FileAnswer = std::function<void(Result<Json>)>;

// Shows the dialog the request asks for, modal on `parent`, and answers once the chosen
// file has been read or written (off the main loop), or at once when cancelled.
void run_file_request(GtkWindow* parent, FileRequest request, FileAnswer answer);

}  // namespace tavrik::app
