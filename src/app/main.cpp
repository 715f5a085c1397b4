#include <cstdio>
#include <string_view>

#include "app/app_window.h"
#include "demo/demo.h"

int main(int argc, char** argv) {
  // --version and --help answer and exit; --demo[=MODEL] runs against a simulated mouse in
  // the process; anything else opens the window (the WebDriver server starts the automation
  // build with arguments of its own).
  const std::string_view option = argc == 2 ? argv[1] : "";
  if (option == "--version") {
    std::printf("tavrik %s\n", TAVRIK_VERSION);
    return 0;
  }
  if (option == "--help" || option == "-h") {
    std::printf(
        "Usage: tavrik [--version | --help | --demo[=MODEL]]\n"
        "Opens the tavrik window, or brings the open one to the front.\n"
        "--demo runs against a simulated mouse (MODEL 0099, 00aa or 00ab; default 00ab).\n");
    return 0;
  }
  std::optional<uint16_t> demo_model;
  for (int i = 1; i < argc; ++i) {
    if (auto demo = tavrik::demo::read_demo_option(argv[i])) {
      if (!*demo) {
        std::fprintf(stderr, "tavrik: %s\n", demo->error().c_str());
        return 2;
      }
      demo_model = demo->value();
    }
  }
  return tavrik::app::run(demo_model);
}
