// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop application: one window holding the web view that shows the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavrik::app {

struct Options {
  // Start in the demo, against a simulated mouse of this product id.
  std::optional<uint16_t> demo_model;
  // Record a protocol trace of the session in this file.
  std::optional<std::string> trace_path;
  // Keep the mouse's serial number in the trace.
  bool keep_serial = false;
};

// Builds the application and runs the event loop until the window is closed.
int run(const Options& options = {});

}  // namespace tavrik::app
