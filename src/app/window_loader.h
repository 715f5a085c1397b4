// SPDX-License-Identifier: GPL-3.0-or-later
// Finds and loads the window module (window_module.h) the first time a window is asked
// for: where the installed package puts it (the library directory's tavrik/, found from the
// executable's own directory, so an install under any prefix finds its own), else beside the
// executable, as in the build tree. Main thread only, but for loaded_window_module().
#pragma once

#include <cstddef>

#include "app/window_module.h"
#include "codecs/result.h"

namespace tavrik::app {

// The module's table, loaded on the first call that finds it and kept for the life of the process:
// the web engine it links registers types with GLib, which cannot take a type back, so the module
// is never unloaded. An error names every place looked in and why each failed.
Result<const WindowModule*> load_window_module();

// After the window closed and its web processes ended: lets go of the pages of the
// libraries the window brought in (the module, the web engine and what they loaded) that
// only hold their files' contents as read, so they stop counting against this process. The
// files stay in the page cache, which the kernel can now reclaim at will; a window opened
// again reads them back from there. Pages a library changed (its relocated data) and every
// library that was mapped before the module are left alone. Returns the kilobytes let go.
size_t release_window_libraries();

// The table if the module is loaded already; null otherwise. Any thread.
const WindowModule* loaded_window_module();

}  // namespace tavrik::app
