#include <cstdio>
#include <string_view>

#include "app/app_window.h"
#include "demo/demo.h"

int main(int argc, char** argv) {
  // --version and --help answer and exit; --demo[=MODEL] runs against a simulated mouse in
  // the process; --trace FILE records the session's reports and commands; anything else
  // opens the window (the WebDriver server starts the automation build with arguments of
  // its own).
  const std::string_view option = argc == 2 ? argv[1] : "";
  if (option == "--version") {
    std::printf("tavrik %s\n", TAVRIK_VERSION);
    return 0;
  }
  if (option == "--help" || option == "-h") {
    std::printf(
        "Usage: tavrik [--version | --help | --demo[=MODEL] | --trace FILE [--keep-serial]]\n"
        "Opens the tavrik window, or brings the open one to the front.\n"
        "--demo runs against a simulated mouse (MODEL 0099, 00aa or 00ab; default 00ab).\n"
        "--trace records every report exchanged with the mouse and every command in FILE,\n"
        "one JSON line each; the mouse's serial number is replaced unless --keep-serial.\n");
    return 0;
  }
  tavrik::app::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (auto demo = tavrik::demo::read_demo_option(arg)) {
      if (!*demo) {
        std::fprintf(stderr, "tavrik: %s\n", demo->error().c_str());
        return 2;
      }
      options.demo_model = demo->value();
    } else if (arg == "--trace" || arg.starts_with("--trace=")) {
      if (arg == "--trace" && i + 1 == argc) {
        std::fprintf(stderr, "tavrik: --trace needs a file name\n");
        return 2;
      }
      options.trace_path = arg == "--trace" ? std::string(argv[++i]) : std::string(arg.substr(8));
    } else if (arg == "--keep-serial") {
      options.keep_serial = true;
    }
  }
  if (options.keep_serial && !options.trace_path) {
    std::fprintf(stderr, "tavrik: --keep-serial goes with --trace FILE\n");
    return 2;
  }
  return tavrik::app::run(options);
}
