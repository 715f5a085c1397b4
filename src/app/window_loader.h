// SPDX-License-Identifier: GPL-3.0-or-later
// Finds and loads the window module (window_module.h) the first time a window is asked
// for. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "app/window_module.h"
#include "codecs/result.h"

namespace tavrik::app {

// Where the module `name` is looked for, in order, for an executable in `executable_dir`:
// where the installed package puts it (the library directory's tavrik/, found from the
// executable's own directory, so an install under any prefix finds its own), then beside
// the executable, as in the build tree.
std::vector<std::string> window_module_paths(const std::string& executable_dir,
                                             const std::string& name);

// The module's table, loaded on the first call and kept for the life of the process: the
// web engine it links registers types with GLib, which cannot take a type back, so the
// module is never unloaded. An error names every place looked in and why each failed.
Result<const WindowModule*> load_window_module();

// The table if the module is loaded already; null otherwise. Any thread.
const WindowModule* loaded_window_module();

}  // namespace tavrik::app
