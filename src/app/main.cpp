#include <cstdio>
#include <string_view>

#include "app/app_window.h"

int main(int argc, char** argv) {
  // --version and --help answer and exit; anything else opens the window (the WebDriver
  // server starts the automation build with arguments of its own).
  const std::string_view option = argc == 2 ? argv[1] : "";
  if (option == "--version") {
    std::printf("tavrik %s\n", TAVRIK_VERSION);
    return 0;
  }
  if (option == "--help" || option == "-h") {
    std::printf(
        "Usage: tavrik [--version | --help]\n"
        "Opens the tavrik window, or brings the open one to the front.\n");
    return 0;
  }
  return tavrik::app::run();
}
