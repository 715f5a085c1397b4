#include <cstdio>
#include <string_view>

#include "app/app_window.h"
#include "demo/demo.h"

int main(int argc, char** argv) {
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
