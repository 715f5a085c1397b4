// SPDX-License-Identifier: GPL-3.0-or-later
// hidraw_probe: one exchange through the real transport and the kernel's feature-report
// ioctls, for the end-to-end tests of the simulated environment.
//   hidraw_probe PATH CODE [HEX-ARGS]
// prints "ok " and the 80 response argument bytes in hex, or "error " and the message
// (exit status 1). CODE is a number such as 0x0082; HEX-ARGS are the argument bytes.
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "backend/app_state.h"
#include "codecs/hex_text.h"

int main(int argc, char** argv) {
  using namespace tavrik;
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: hidraw_probe PATH CODE [HEX-ARGS]\n";
    return 2;
  }
  const std::string path = argv[1];
  char* end = nullptr;
  const unsigned long code = std::strtoul(argv[2], &end, 0);
  if (*end != '\0' || code > 0xFFFF) {
    std::cerr << "CODE must be a 16-bit number\n";
    return 2;
  }
  auto args = parse_hex_bytes(argc == 4 ? argv[3] : "");
  if (!args) {
    std::cerr << args.error() << '\n';
    return 2;
  }
  auto fd = open_file(path, O_RDWR);
  if (!fd) {
    std::cout << "error " << fd.error() << '\n';
    return 1;
  }
  DeviceSummary summary;
  summary.path = path;
  ConnectedDevice device(summary, std::make_shared<DebugLog>(),
                         std::make_unique<HidrawChannel>(std::move(*fd)), system_clock());
  auto response = device.sr_with(static_cast<uint16_t>(code), *args, 0);
  if (!response) {
    std::cout << "error " << response.error() << '\n';
    return 1;
  }
  std::cout << "ok " << bytes_to_hex_compact(*response) << '\n';
  return 0;
}
