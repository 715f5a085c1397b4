// SPDX-License-Identifier: GPL-3.0-or-later
// The mouse is untrusted input too: every read command runs against a simulated mouse
// whose replies the fuzzer's bytes change. Each reply the mouse gives is passed on as it is,
// given another status, has some bytes overwritten, has its arguments or its whole body
// replaced, or becomes a failed read, as the next input bytes choose; once the bytes run out
// the mouse answers truly. Whatever it answers, a command must end with a result or an
// error (never an exception, never endless exchanges), and its result must serialise.
//
// Input: the commands' arguments (profile, button, layer, macro id), then one choice per
// reply read.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "backend/app_state.h"
#include "backend/clock.h"
#include "backend/device_parts/discovery.h"
#include "codecs/json.h"
#include "codecs/protocol.h"
#include "codecs/value_maps.h"
#include "commands/command_table.h"
#include "fuzz_support.h"
#include "simulator/sim_mouse.h"

using namespace tavrik;
using fuzz::check;

namespace {

// Past this many exchanges in one command the channel fails every ioctl with EIO (a true
// mouse needs under 100 for the longest read, an export); a command still exchanging at
// twice as many ignores the errors and would never end.
constexpr size_t kExchangeLimit = 1024;

// The simulated mouse behind a channel that lets the fuzzer's bytes change its replies.
class FuzzedChannel final : public ReportChannel {
 public:
  FuzzedChannel(std::shared_ptr<sim::SimulatedMouse> mouse, FuzzedDataProvider& bytes,
                size_t& exchanges)
      : mouse_(std::move(mouse)), bytes_(bytes), exchanges_(exchanges) {}

  int send_feature(FeatureBuffer& buffer) override {
    if (over_limit()) return EIO;
    return mouse_->send_feature(buffer);
  }

  int get_feature(FeatureBuffer& buffer) override {
    if (over_limit()) return EIO;
    if (int err = mouse_->get_feature(buffer); err != 0) return err;
    uint8_t* report = buffer.data() + 1;
    switch (bytes_.ConsumeIntegralInRange<int>(0, 9)) {
      case 3:  // another status
        report[kStatusAt] = bytes_.ConsumeIntegral<uint8_t>();
        break;
      case 4:
      case 5: {  // a few bytes overwritten anywhere
        const int count = bytes_.ConsumeIntegralInRange<int>(1, 8);
        for (int i = 0; i < count; ++i) {
          const size_t at = bytes_.ConsumeIntegralInRange<size_t>(0, kReportSize - 1);
          report[at] = bytes_.ConsumeIntegral<uint8_t>();
        }
        break;
      }
      case 6:  // other argument bytes
        fill(report + kArgsAt, kMaxArgs);
        break;
      case 7:  // everything but the command it answers
        fill(report, kClassAt);
        fill(report + kArgsAt, kReportSize - kArgsAt);
        break;
      case 8:  // any 90 bytes
        fill(report, kReportSize);
        break;
      case 9: {  // a failed read
        constexpr int kErrors[] = {EIO, ENODEV, EPIPE, ETIMEDOUT, EPROTO};
        return kErrors[bytes_.ConsumeIntegralInRange<size_t>(0, std::size(kErrors) - 1)];
      }
      default:  // the true reply
        break;
    }
    return 0;
  }

 private:
  bool over_limit() {
    ++exchanges_;
    check(exchanges_ < 2 * kExchangeLimit, "a command goes on exchanging after failed ioctls");
    return exchanges_ > kExchangeLimit;
  }
  void fill(uint8_t* out, size_t count) {
    const auto given = bytes_.ConsumeBytes<uint8_t>(count);
    std::copy(given.begin(), given.end(), out);
  }

  std::shared_ptr<sim::SimulatedMouse> mouse_;
  FuzzedDataProvider& bytes_;
  size_t& exchanges_;
};

constexpr const char* kNode = "/dev/hidraw0";
constexpr const char* kButtons[] = {"left", "middle", "wheel_up", "aim", "middle_forward"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider bytes(data, size);
  const auto profiles = profile_names();
  const std::string profile(profiles[bytes.ConsumeIntegralInRange<size_t>(0, profiles.size() - 1)]);
  const std::string button =
      kButtons[bytes.ConsumeIntegralInRange<size_t>(0, std::size(kButtons) - 1)];
  const bool hypershift = bytes.ConsumeBool();
  const int macro_id = bytes.ConsumeIntegralInRange<int>(0, 0xFFFF);
  const uint16_t model = bytes.ConsumeBool() ? 0x00AB : 0x0099;

  NoSleepClock clock;
  auto mouse = std::make_shared<sim::SimulatedMouse>(model);
  size_t exchanges = 0;
  Platform platform;
  platform.discover = [model] {
    DeviceSummary s;
    s.path = kNode;
    s.vendorId = kRazerVendorId;
    s.productId = model;
    s.productName = "Razer Basilisk V3";
    s.interfaceNumber = 0;
    s.supportedName = *supported_model_name(model);
    s.probeGroup = "/sys/devices/usb1/1-2";
    return Result<std::vector<DeviceSummary>>(std::vector<DeviceSummary>{s});
  };
  platform.open_node = [&](const std::string&) -> Result<std::unique_ptr<ReportChannel>> {
    return std::unique_ptr<ReportChannel>(std::make_unique<FuzzedChannel>(mouse, bytes, exchanges));
  };
  platform.clock = &clock;
  AppState state(std::move(platform));

  const std::pair<const char*, Json> reads[] = {
      {"connect_device", {{"path", kNode}}},
      {"get_info_state", Json::object()},
      {"get_battery_state", Json::object()},
      {"refresh_device_state", {{"profile", profile}}},
      {"get_led_state", {{"profile", profile}}},
      {"get_sensor_state", Json::object()},
      {"get_button_mapping",
       {{"profile", profile}, {"button", button}, {"hypershift", hypershift}}},
      {"list_macros", Json::object()},
      {"get_macro_definition", {{"macroId", macro_id}}},
      {"export_profile_config", {{"profile", profile}}},
      {"get_debug_logs", Json::object()},
  };
  for (const auto& [name, args] : reads) {
    exchanges = 0;
    auto result = command_table().dispatch(state, name, args);
    if (result) {
      check(Json::accept(dump_json(*result)), "a result that does not serialise:", name);
    } else {
      check(!result.error().empty(), "an empty error:", name);
      check(!result.error().starts_with("Internal error"), "a command threw:", result.error());
    }
  }
  return 0;
}
