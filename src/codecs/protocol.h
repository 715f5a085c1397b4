// SPDX-License-Identifier: GPL-3.0-or-later
// The mouse's report protocol in one place: the layout of the 90-byte feature report, the
// reply status bytes, the checksum, and the code of every command the host sends. The
// transport and the simulated mouse both speak it from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavrik {

// ---- The feature report ----------------------------------------------------------------

constexpr size_t kReportSize = 90;
constexpr size_t kMaxArgs = 80;  // argument bytes in one report

// Byte offsets inside a report.
constexpr size_t kStatusAt = 0;
constexpr size_t kTransactionAt = 1;
constexpr size_t kArgCountAt = 5;
constexpr size_t kClassAt = 6;  // high byte of the command code
constexpr size_t kIdAt = 7;     // low byte of the command code
constexpr size_t kArgsAt = 8;   // kMaxArgs argument bytes
constexpr size_t kChecksumAt = 88;

// Every request carries this transaction id.
constexpr uint8_t kTransactionId = 0x1F;

// Byte 0 of a reply. A request goes out with 0.
enum class ReplyStatus : uint8_t {
  kBusy = 0x01,  // poll again
  kSuccess = 0x02,
  kFailure = 0x03,
  kTimeout = 0x04,
  kUnsupported = 0x05,
};
constexpr uint8_t status_byte(ReplyStatus status) { return static_cast<uint8_t>(status); }

// The XOR of bytes 2 through 87 of a report, stored at kChecksumAt.
constexpr uint8_t report_checksum(std::span<const uint8_t, kReportSize> report) {
  uint8_t checksum = 0;
  for (size_t i = 2; i < kChecksumAt; ++i) checksum ^= report[i];
  return checksum;
}

// ---- Command codes: class in the high byte, id in the low byte ---------------------------
// A read uses the id of the matching write with bit 7 set.

namespace cmd {

// Device identity and mode.
constexpr uint16_t kSetDeviceMode = 0x0004;
constexpr uint16_t kGetFirmware = 0x0081;
constexpr uint16_t kGetSerial = 0x0082;
constexpr uint16_t kGetDeviceMode = 0x0084;

// Basic settings of one profile.
constexpr uint16_t kSetPollingRate = 0x000E;
constexpr uint16_t kGetPollingRate = 0x008E;
constexpr uint16_t kSetScrollMode = 0x0214;
constexpr uint16_t kGetScrollMode = 0x0294;
constexpr uint16_t kSetScrollAcceleration = 0x0216;
constexpr uint16_t kGetScrollAcceleration = 0x0296;
constexpr uint16_t kSetScrollSmartReel = 0x0217;
constexpr uint16_t kGetScrollSmartReel = 0x0297;
constexpr uint16_t kSetDpiXy = 0x0405;
constexpr uint16_t kGetDpiXy = 0x0485;
constexpr uint16_t kSetDpiStages = 0x0406;
constexpr uint16_t kGetDpiStages = 0x0486;

// Buttons.
constexpr uint16_t kSetButton = 0x020C;
constexpr uint16_t kGetButton = 0x028C;

// On-board profile slots and their information blocks.
constexpr uint16_t kCreateProfile = 0x0502;
constexpr uint16_t kDeleteProfile = 0x0503;
constexpr uint16_t kWriteProfileInfoChunk = 0x0508;
constexpr uint16_t kGetProfileCount = 0x0580;
constexpr uint16_t kGetProfileList = 0x0581;
constexpr uint16_t kReadProfileInfoChunk = 0x0588;

// Macros and the flash that stores them.
constexpr uint16_t kDeleteMacro = 0x0603;
constexpr uint16_t kSetMacroFunctionSize = 0x0608;
constexpr uint16_t kWriteMacroFunctionChunk = 0x0609;
constexpr uint16_t kStartMacroErase = 0x060A;
constexpr uint16_t kWriteMacroInfoChunk = 0x060C;
constexpr uint16_t kGetMacroCount = 0x0680;
constexpr uint16_t kGetMacroFunctionSize = 0x0688;
constexpr uint16_t kReadMacroFunctionChunk = 0x0689;
constexpr uint16_t kPollMacroErase = 0x068A;
constexpr uint16_t kGetMacroIdPage = 0x068B;
constexpr uint16_t kReadMacroInfoChunk = 0x068C;
constexpr uint16_t kGetFlashStorage = 0x068E;

// Battery.
constexpr uint16_t kGetBatteryLevel = 0x0780;
constexpr uint16_t kGetCharging = 0x0784;

// Sensor: every request starts with kSensorPrefix.
constexpr uint16_t kSetSensorEnabled = 0x0B03;
constexpr uint16_t kGetSensorEnabled = 0x0B83;
constexpr uint16_t kSetFirstSetBlockA = 0x0B05;
constexpr uint16_t kGetFirstSetBlockA = 0x0B85;
constexpr uint16_t kSetCalibration = 0x0B09;
constexpr uint16_t kSetLiftMode = 0x0B0B;
constexpr uint16_t kGetLiftMode = 0x0B8B;
constexpr uint16_t kSetSecondSetBlockB = 0x0B0C;
constexpr uint16_t kGetSecondSetBlockB = 0x0B8C;
constexpr uint16_t kSetSecondSetBlockA = 0x0B0D;
constexpr uint16_t kGetSecondSetBlockA = 0x0B8D;

// Lighting.
constexpr uint16_t kSetLedEffect = 0x0F02;
constexpr uint16_t kGetLedEffect = 0x0F82;
constexpr uint16_t kSetLedBrightness = 0x0F04;
constexpr uint16_t kGetLedBrightness = 0x0F84;

}  // namespace cmd

// How many leading argument bytes of a request the mouse's successful reply repeats: the
// profile number, the zone, the button and layer, the key of a block (profile number or
// macro id). A reply that repeats other bytes answers someone else's request for the same
// command (another program talking to the mouse) and must not be read as data. Reads whose
// reply repeats nothing that tells requests apart (the chunk offset's place holds the total
// length; function chunks and id pages are all data) and writes, whose reply is not read,
// give 0.
constexpr size_t echoed_request_bytes(uint16_t command) {
  switch (command) {
    case cmd::kGetPollingRate:
    case cmd::kGetScrollMode:
    case cmd::kGetScrollAcceleration:
    case cmd::kGetScrollSmartReel:
    case cmd::kGetDpiXy:
    case cmd::kGetDpiStages:
    case cmd::kReadProfileInfoChunk:
      return 1;  // profile number
    case cmd::kGetLedEffect:
    case cmd::kGetLedBrightness:
      return 2;  // profile number, zone
    case cmd::kGetButton:
      return 3;  // profile number, button, layer
    case cmd::kGetMacroFunctionSize:
    case cmd::kReadMacroInfoChunk:
      return 2;  // macro id
    default:
      return 0;
  }
}

// The first two argument bytes of every sensor request.
constexpr uint8_t kSensorPrefix[] = {0x00, 0x04};

// Arguments of the macro flash erase start and poll, and the poll's first six reply bytes
// while the erase runs and once it has finished.
constexpr uint8_t kMacroEraseArgs[] = {0x00, 0x00, 0x00, 0x02, 0x00, 0x00};
constexpr uint8_t kMacroEraseRunning[] = {0x00, 0x00, 0x02, 0x01, 0x00, 0x00};
constexpr uint8_t kMacroEraseFinished[] = {0x00, 0x00, 0x02, 0x02, 0x00, 0x00};

}  // namespace tavrik
