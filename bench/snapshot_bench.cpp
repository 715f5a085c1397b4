// Times a full device state snapshot with the real clock against a mouse that answers at
// once, and prints the time divided by the protocol's floor: the sum of the poll sleeps
// the transport must make (10 ms before each exchange's first read). Not a test.
//   snapshot_bench [--runs N] [HIDRAW-PATH]
// Without a path the simulated mouse runs in process; with one (for example /dev/hidraw0
// inside tools/with-simulated-mice) the reports go through that node's ioctls.
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "backend/device_parts/snapshot.h"
#include "simulator/sim_mouse.h"

namespace {

using namespace tavrik;

// The system clock, adding up the sleeps it is asked for; `skip` leaves them out, to
// show what the exchanges cost apart from sleeping.
class FloorClock final : public Clock {
 public:
  uint64_t wall_ms() override { return system_clock().wall_ms(); }
  void sleep_ms(uint32_t ms) override {
    slept_ms += ms;
    if (!skip) system_clock().sleep_ms(ms);
  }
  uint64_t slept_ms = 0;
  bool skip = false;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (!arg.empty() && arg[0] != '-' && path.empty()) {
      path = arg;
    } else {
      std::fprintf(stderr, "usage: snapshot_bench [--runs N] [HIDRAW-PATH]\n");
      return 2;
    }
  }

  std::unique_ptr<ReportChannel> channel;
  if (path.empty()) {
    channel = std::make_unique<sim::SimChannel>(std::make_shared<sim::SimulatedMouse>(0x00AB));
  } else {
    auto fd = open_file(path, O_RDWR);
    if (!fd) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), fd.error().c_str());
      return 1;
    }
    channel = std::make_unique<HidrawChannel>(std::move(*fd));
  }
  FloorClock clock;
  DeviceSummary summary;
  summary.path = path.empty() ? "in-process simulated mouse" : path;
  ConnectedDevice device(summary, std::make_shared<DebugLog>(), std::move(channel), clock);

  std::vector<double> times_ms, ratios;
  uint64_t floor_ms = 0;
  for (int run = -1; run < runs; ++run) {  // run -1 warms up
    clock.slept_ms = 0;
    const auto start = std::chrono::steady_clock::now();
    auto state = snapshot(device, "direct");
    const auto end = std::chrono::steady_clock::now();
    if (!state) {
      std::fprintf(stderr, "snapshot failed: %s\n", state.error().c_str());
      return 1;
    }
    if (run < 0) continue;
    const double ms = std::chrono::duration<double, std::milli>(end - start).count();
    floor_ms = clock.slept_ms;
    times_ms.push_back(ms);
    ratios.push_back(ms / static_cast<double>(clock.slept_ms));
  }

  // The same snapshots without sleeping: the cost of the transport and the decoding.
  clock.skip = true;
  std::vector<double> work_us;
  for (int run = 0; run < std::max(runs, 100); ++run) {
    const auto start = std::chrono::steady_clock::now();
    if (!snapshot(device, "direct")) return 1;
    const auto end = std::chrono::steady_clock::now();
    work_us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }

  std::printf("snapshot of \"direct\", %s, %d runs\n", summary.path.c_str(), runs);
  std::printf("floor (mandated poll sleeps): %llu ms\n", static_cast<unsigned long long>(floor_ms));
  std::printf("time:  min %.3f ms, median %.3f ms\n",
              *std::min_element(times_ms.begin(), times_ms.end()), median(times_ms));
  std::printf("ratio: min %.4f, median %.4f (target: at most 1.02)\n",
              *std::min_element(ratios.begin(), ratios.end()), median(ratios));
  std::printf("work without the sleeps: median %.1f us per snapshot\n", median(work_us));
  return 0;
}
