// The desktop application: one window holding the web view that shows the page.
#pragma once

namespace tavrik::app {

// Builds the application and runs the event loop until the window is closed.
int run();

}  // namespace tavrik::app
