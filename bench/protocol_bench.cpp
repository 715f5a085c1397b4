// SPDX-License-Identifier: GPL-3.0-or-later
// How much the commands cost over what the mouse's protocol itself costs. Each command is
// timed with the real clock against a mouse that answers at once, and divided by its floor:
// the poll sleeps the transport must make for the exchanges it sends. The floor is taken
// side by side: right after each run the same sleeps are slept again, bare, so that the
// machine's wake-up latency at that moment (a loaded machine adds a millisecond to a 10 ms
// sleep) counts on both sides; the ratio to the nominal sum of the sleeps is printed too.
// Not a test.
//   protocol_bench [--runs N] [HIDRAW-PATH]
// Without a path the simulated mouse runs in process; with one (for example /dev/hidraw0
// inside tools/with-simulated-mice) the reports go through that node's ioctls.
// Prints one line per command, "<what>: <ratio> (target <= 1.03) PASS|MISS", the median of
// the runs, each followed by its details.
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "simulator/sim_mouse.h"

namespace {

using namespace tavrik;

constexpr double kTarget = 1.03;
constexpr size_t kMacroCount = 100;

// The system clock, adding up the sleeps it is asked for; `skip` leaves them out, to
// show what the exchanges cost apart from sleeping (and to set the mouse up quickly).
class FloorClock final : public Clock {
 public:
  uint64_t wall_ms() override { return system_clock().wall_ms(); }
  void sleep_ms(uint32_t ms) override {
    slept_ms += ms;
    sleeps.push_back(ms);
    if (!skip) system_clock().sleep_ms(ms);
  }
  uint64_t slept_ms = 0;
  std::vector<uint32_t> sleeps;
  bool skip = false;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Bench {
  AppState& state;
  FloorClock& clock;

  Result<Json> call(std::string_view name, const Json& args) const {
    return command_table().dispatch(state, name, args);
  }
};

// Fills the macro flash up to `count` macros through the commands, without sleeping.
bool seed_macros(const Bench& bench, size_t count) {
  bench.clock.skip = true;
  auto listed = bench.call("list_macros", Json::object());
  size_t have = listed ? listed->size() : 0;
  for (uint16_t id = 0x100; listed && have < count; ++id) {
    if (std::find(listed->begin(), listed->end(), Json(id)) != listed->end()) continue;
    Json definition = {
        {"macroId", id},
        {"operations",
         Json::array({{{"category", "keyboard"}, {"payload", {{"is_up", false}, {"key", 4}}}},
                      {{"category", "keyboard"}, {"payload", {{"is_up", true}, {"key", 4}}}}})}};
    auto written =
        bench.call("set_macro_definition", {{"macroId", id}, {"definition", definition}});
    if (!written) {
      std::fprintf(stderr, "writing macro %u failed: %s\n", id, written.error().c_str());
      return false;
    }
    have = written->size();
  }
  bench.clock.skip = false;
  return listed.ok();
}

// Times `run` (after one warm-up) and prints its ratio to the floor; false when it failed.
bool measure(const Bench& bench, const char* what, int runs,
             const std::function<Result<Json>()>& run) {
  std::vector<double> times_ms, ratios, nominal_ratios, floors_ms;
  uint64_t floor_ms = 0;
  for (int i = -1; i < runs; ++i) {
    bench.clock.slept_ms = 0;
    bench.clock.sleeps.clear();
    const auto start = std::chrono::steady_clock::now();
    auto result = run();
    const auto end = std::chrono::steady_clock::now();
    if (!result) {
      std::fprintf(stderr, "%s failed: %s\n", what, result.error().c_str());
      return false;
    }
    // The floor: the same sleeps, bare.
    const auto bare_start = std::chrono::steady_clock::now();
    for (uint32_t ms : bench.clock.sleeps) system_clock().sleep_ms(ms);
    const auto bare_end = std::chrono::steady_clock::now();
    if (i < 0) continue;
    const double ms = std::chrono::duration<double, std::milli>(end - start).count();
    const double bare_ms = std::chrono::duration<double, std::milli>(bare_end - bare_start).count();
    floor_ms = bench.clock.slept_ms;
    times_ms.push_back(ms);
    floors_ms.push_back(bare_ms);
    ratios.push_back(ms / bare_ms);
    nominal_ratios.push_back(ms / static_cast<double>(std::max<uint64_t>(floor_ms, 1)));
  }
  // The same again without sleeping: what the transport, codecs and JSON cost.
  bench.clock.skip = true;
  std::vector<double> work_ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) return false;
    work_ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  bench.clock.skip = false;

  const double ratio = median(ratios);
  std::printf("6. protocol overhead, %s: %.4f (target <= %.2f) %s\n", what, ratio, kTarget,
              ratio <= kTarget ? "PASS" : "MISS");
  std::printf(
      "  floor (mandated poll sleeps) %llu ms, slept bare in %.1f ms (median); time median "
      "%.1f ms, min %.1f ms; ratio to the nominal floor %.4f; without the sleeps %.2f ms; "
      "%d runs\n",
      static_cast<unsigned long long>(floor_ms), median(floors_ms), median(times_ms),
      *std::min_element(times_ms.begin(), times_ms.end()), median(nominal_ratios), median(work_ms),
      runs);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (!arg.empty() && arg[0] != '-' && path.empty()) {
      path = arg;
    } else {
      std::fprintf(stderr, "usage: protocol_bench [--runs N] [HIDRAW-PATH]\n");
      return 2;
    }
  }

  FloorClock clock;
  DeviceSummary summary;
  summary.path = path.empty() ? "sim:00ab" : path;
  summary.vendorId = 0x1532;
  summary.productId = 0x00AB;
  summary.supportedName = "Razer Basilisk V3 Pro";
  auto mouse = std::make_shared<sim::SimulatedMouse>(0x00AB);
  Platform platform;
  platform.discover = [summary] {
    return Result<std::vector<DeviceSummary>>(std::vector<DeviceSummary>{summary});
  };
  platform.open_node = [&](const std::string& node) -> Result<std::unique_ptr<ReportChannel>> {
    if (path.empty())
      return std::unique_ptr<ReportChannel>(std::make_unique<sim::SimChannel>(mouse));
    TAVRIK_ASSIGN_OR_RETURN(auto fd, open_file(node, O_RDWR));
    return std::unique_ptr<ReportChannel>(std::make_unique<HidrawChannel>(std::move(fd)));
  };
  platform.clock = &clock;
  platform.simulated = path.empty();
  AppState state(std::move(platform));
  const Bench bench{state, clock};

  clock.skip = true;
  if (auto connected = bench.call("connect_device", {{"path", summary.path}}); !connected) {
    std::fprintf(stderr, "%s: %s\n", summary.path.c_str(), connected.error().c_str());
    return 1;
  }
  clock.skip = false;
  if (!seed_macros(bench, kMacroCount)) return 1;
  auto bundle = bench.call("export_profile_config", {{"profile", "white"}});
  if (!bundle) {
    std::fprintf(stderr, "export failed: %s\n", bundle.error().c_str());
    return 1;
  }

  std::printf("against %s\n", path.empty() ? "the in-process simulated mouse" : path.c_str());
  bool ok = measure(bench, "snapshot", runs, [&] {
    return bench.call("refresh_device_state", {{"profile", "direct"}});
  });
  ok = ok && measure(bench, "export of a profile bundle", runs, [&] {
         return bench.call("export_profile_config", {{"profile", "white"}});
       });
  ok = ok && measure(bench, "import of a profile bundle", runs, [&] {
         return bench.call("import_profile_config", {{"profile", "white"}, {"bundle", *bundle}});
       });
  ok = ok && measure(bench, "listing 100 macros", runs, [&]() -> Result<Json> {
         auto listed = bench.call("list_macros", Json::object());
         if (listed && listed->size() < kMacroCount) return fail("fewer macros than expected");
         return listed;
       });
  return ok ? 0 : 1;
}
