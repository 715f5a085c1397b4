// SPDX-License-Identifier: GPL-3.0-or-later
// A self-test backup file, any bytes, put back with `tavrikctl selftest --restore FILE`
// against a simulated mouse: the file is the user's to keep, edit or be handed, so it is
// outside input. The restore must answer with a report or an error; the report must
// serialise, and no step of it may end in an exception (the command table would turn one
// into an "Internal error" answer), nor the reader itself.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "backend/app_state.h"
#include "backend/clock.h"
#include "codecs/json.h"
#include "commands/command_table.h"
#include "commands/selftest.h"
#include "fuzz_support.h"
#include "sim_platform.h"
#include "simulator/sim_mouse.h"

using namespace tavrik;
using fuzz::check;
using fuzz::kNode;
using fuzz::simulated_platform;
namespace fs = std::filesystem;

namespace {

// The file the input is written to, in a directory made once per process.
class BackupFile {
 public:
  BackupFile() {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "tavrik-fuzz-backup-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
    dir_ = pattern;
    path_ = dir_ + "/backup.json";
  }
  ~BackupFile() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const std::string& write(const uint8_t* data, size_t size) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path_;
  }

 private:
  std::string dir_;
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static BackupFile file;
  const std::string& path = file.write(data, size);

  // A fresh mouse and state per input, so that each input is replayed alone.
  NoSleepClock clock;
  auto mouse = std::make_shared<sim::SimulatedMouse>(0x00AB);
  AppState state(simulated_platform(mouse, clock));
  check(static_cast<bool>(command_table().dispatch(state, "connect_device", Json{{"path", kNode}})),
        "connecting to the simulated mouse failed");

  auto report = restore_self_test_backup(state, path);
  if (!report) {
    check(!report.error().empty(), "an empty error");
    return 0;
  }
  const std::string text = dump_json(Json(*report));
  check(Json::accept(text), "a report that does not serialise to JSON");
  for (const auto& c : report->checks) {
    check(!c.detail.starts_with("Internal error"), "a step threw:", c.detail);
  }
  return 0;
}
