// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_loader.h"

#include <gmodule.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "app/automation_hooks.h"

namespace tavrik::app {

namespace {

std::atomic<const WindowModule*> loaded{nullptr};

// The directory of the running executable, from the kernel's link to it.
std::string executable_dir() {
  g_autofree gchar* path = g_file_read_link("/proc/self/exe", nullptr);
  if (!path) return ".";
  g_autofree gchar* dir = g_path_get_dirname(path);
  return dir;
}

// The module at `path`, checked to be of this build; null with `why` set otherwise.
const WindowModule* open_module(const std::string& path, std::string& why) {
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    why = "not there";
    return nullptr;
  }
  // Its symbols stay its own: nothing else in the process binds to them.
  GModule* module = g_module_open(path.c_str(), G_MODULE_BIND_LOCAL);
  if (!module) {
    why = g_module_error();
    return nullptr;
  }
  gpointer entry = nullptr;
  if (!g_module_symbol(module, kWindowModuleSymbol, &entry) || !entry) {
    why = std::string("no ") + kWindowModuleSymbol;
    g_module_close(module);
    return nullptr;
  }
  const auto* table = reinterpret_cast<const WindowModule* (*)()>(entry)();
  if (!table || table->abi != kWindowModuleAbi || !table->version ||
      std::strcmp(table->version, TAVRIK_VERSION) != 0) {
    why = std::string("built for another tavrik (") +
          (table && table->version ? table->version : "unknown") + ")";
    g_module_close(module);
    return nullptr;
  }
  g_module_make_resident(module);
  return table;
}

// Where the module `name` is looked for, in order.
std::vector<std::string> window_module_paths(const std::string& executable_dir,
                                             const std::string& name) {
  const std::string file = "lib" + name + ".so";
  return {executable_dir + "/" + TAVRIK_WINDOW_MODULE_DIR + "/" + file,
          executable_dir + "/" + file};
}

}  // namespace

Result<const WindowModule*> load_window_module() {
  if (const WindowModule* table = loaded.load()) return table;
  std::string tried;
  for (const auto& path : window_module_paths(executable_dir(), hooks::window_module_name())) {
    std::string why;
    if (const WindowModule* table = open_module(path, why)) {
      loaded.store(table);
      return table;
    }
    tried += (tried.empty() ? "" : "; ") + path + ": " + why;
  }
  return fail("cannot load the window (" + tried + ")");
}

const WindowModule* loaded_window_module() { return loaded.load(); }

}  // namespace tavrik::app
