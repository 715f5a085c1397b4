// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop application: the one process of the session that talks to the mouse, with a
// window showing the page, or without one in the background mode.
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
  // Start without a window, keep the mouse connected, and stay when the window is closed.
  bool background = false;
};

// Builds the application and runs the event loop until the window is closed (or, in the
// background mode, until the application's "quit" action).
int run(const Options& options = {});

}  // namespace tavrik::app
