// The desktop application: one window holding the web view that shows the page.
#pragma once

#include <cstdint>
#include <optional>

namespace tavrik::app {

// Builds the application and runs the event loop until the window is closed. With
// `demo_model` the app starts in the demo, against a simulated mouse of that product id.
int run(std::optional<uint16_t> demo_model = std::nullopt);

}  // namespace tavrik::app
