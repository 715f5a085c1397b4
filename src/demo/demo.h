// SPDX-License-Identifier: GPL-3.0-or-later
// The demo: the app and tavrikctl against one simulated mouse inside the process, through
// the same platform seam the tests use, so anyone can try every section without a mouse,
// without root and without touching /sys or /dev.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/app_state.h"
#include "codecs/result.h"
#include "commands/command_table.h"
#include "simulator/sim_mouse.h"

namespace tavrik::demo {

// The model a demo simulates unless told otherwise: the Basilisk V3 Pro, wireless.
constexpr uint16_t kDefaultModel = 0x00AB;

// The command-line option `--demo` or `--demo=MODEL` (MODEL 0099, 00aa or 00ab, any case):
// nothing when `arg` is another option, else the model or the error to show.
std::optional<Result<uint16_t>> read_demo_option(std::string_view arg);

// The node path the demo device is listed under: "demo:" and the product id, "demo:00ab".
std::string demo_path(uint16_t model);

// Gives `mouse` a configuration worth looking at: stored profiles with their own DPI
// stages, lighting and scroll settings, three macros and assignments on both layers. It is
// written through the command table, as the page would write it.
Status seed_demo_mouse(const std::shared_ptr<sim::SimulatedMouse>& mouse);

// A platform whose discovery lists one seeded simulated mouse of `model` (not 0099, 00aa or
// 00ab: an error) and whose nodes open onto it; the system clock paces the polling as with
// a real mouse. Marked `simulated`.
Result<Platform> demo_platform(uint16_t model = kDefaultModel);

// The page's "Try the demo": switches `state` to the demo platform of the default model,
// dropping any connection to a real mouse, so that the next scan lists the demo device
// only. Already in the demo, it changes nothing.
Result<std::nullptr_t> start_demo(AppState& state);

// `base` with `start_demo` added, for the app: the command table plus the switch that only
// the page offers (tavrikctl takes --demo instead).
CommandTable with_demo_switch(const CommandTable& base);

}  // namespace tavrik::demo
