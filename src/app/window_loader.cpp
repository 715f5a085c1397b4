// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_loader.h"

#include <gmodule.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/automation_hooks.h"

namespace tavrik::app {

namespace {

std::atomic<const WindowModule*> loaded{nullptr};
// The files mapped before the module was loaded: the application's own libraries.
std::set<std::string> mapped_before;

// One mapping of /proc/self/smaps: its range, permissions, file, and its anonymous pages
// (the pages of a private file mapping that were written, and so are no longer the file's).
struct Mapping {
  uintptr_t start = 0;
  uintptr_t end = 0;
  std::string permissions;
  std::string path;
  long anonymous_kb = -1;
  long rss_kb = 0;
};

std::vector<Mapping> read_mappings() {
  std::vector<Mapping> mappings;
  std::ifstream smaps("/proc/self/smaps");
  for (std::string line; std::getline(smaps, line);) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    const auto dash = first.find('-');
    if (dash != std::string::npos && first.back() != ':') {
      Mapping mapping;
      mapping.start = std::strtoull(first.substr(0, dash).c_str(), nullptr, 16);
      mapping.end = std::strtoull(first.substr(dash + 1).c_str(), nullptr, 16);
      std::string offset, device, inode;
      fields >> mapping.permissions >> offset >> device >> inode;
      std::getline(fields >> std::ws, mapping.path);
      mappings.push_back(std::move(mapping));
    } else if (!mappings.empty() && first == "Anonymous:") {
      fields >> mappings.back().anonymous_kb;
    } else if (!mappings.empty() && first == "Rss:") {
      fields >> mappings.back().rss_kb;
    }
  }
  return mappings;
}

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
  if (mapped_before.empty()) {
    for (const auto& mapping : read_mappings()) mapped_before.insert(mapping.path);
  }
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

size_t release_window_libraries() {
  if (!loaded.load()) return 0;
  size_t released_kb = 0;
  for (const auto& mapping : read_mappings()) {
    // A private mapping of a file that nothing writes to (no 'w', never made writable
    // since: no anonymous page), so every page is the file's and comes back from it.
    const bool read_only = mapping.permissions.size() == 4 && mapping.permissions[1] == '-' &&
                           mapping.permissions[3] == 'p';
    if (!read_only || mapping.anonymous_kb != 0 || mapping.rss_kb == 0 || mapping.path.empty() ||
        mapping.path.front() != '/' || mapped_before.count(mapping.path)) {
      continue;
    }
    // The addresses are the kernel's, from the map.
    void* start = reinterpret_cast<void*>(mapping.start);  // NOLINT(performance-no-int-to-ptr)
    if (madvise(start, mapping.end - mapping.start, MADV_DONTNEED) == 0) {
      released_kb += static_cast<size_t>(mapping.rss_kb);
    }
  }
  return released_kb;
}

const WindowModule* loaded_window_module() { return loaded.load(); }

}  // namespace tavrik::app
