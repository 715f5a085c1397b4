// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/macro_ops.h"

#include <algorithm>

#include "backend/device_parts/block_transfer.h"
#include "backend/device_parts/snapshot.h"
#include "codecs/hex_text.h"
#include "codecs/protocol.h"
#include "codecs/wire.h"

namespace tavrik {

namespace {

constexpr size_t kPageIds = 32;
constexpr int kErasePolls = 20;
constexpr uint32_t kErasePollIntervalMs = 500;

// What the device reports is checked against these before a chunk or page is read, so a
// device that answers garbage costs one clear error, not days of exchanges with the lock
// held and gigabytes of memory. The function limit is the size of the macro flash of the
// supported mice, which no macro can exceed; it applies to writes too, so that whatever is
// written can be read back.
constexpr uint32_t kMaxMacroFunctionLength = 0x100000;
constexpr size_t kMaxMacroCount = 1024;

// Request arguments starting with the macro id (big-endian); callers append the rest.
std::vector<uint8_t> macro_args(uint16_t id, size_t reserve = 8) {
  std::vector<uint8_t> args;
  args.reserve(reserve);
  append_be16(args, id);
  return args;
}

// The macro info block; nullopt when any exchange fails (a read made for display only).
std::optional<std::vector<uint8_t>> read_macro_info(ConnectedDevice& device, uint16_t id) {
  auto info = read_block_in_chunks(device, cmd::kReadMacroInfoChunk, macro_args(id));
  if (!info) return std::nullopt;
  return std::move(info).value();
}

Result<std::vector<uint8_t>> read_macro_function(ConnectedDevice& device, uint16_t id) {
  auto size_args = macro_args(id);
  size_args.resize(6, 0);
  TAVRIK_ASSIGN_OR_RETURN(auto size_reply,
                          device.sr_with(cmd::kGetMacroFunctionSize, size_args, 0));
  const uint64_t size = be32(size_reply, 2);
  if (size > kMaxMacroFunctionLength) {
    return fail("Device reported an implausible macro function size of " + std::to_string(size) +
                " bytes (at most " + std::to_string(kMaxMacroFunctionLength) + ")");
  }
  std::vector<uint8_t> function;
  function.reserve(size);
  for (uint64_t offset = 0; offset < size; offset += kChunkLength) {
    TAVRIK_RETURN_IF_ERROR(device.check_not_stopped());
    auto args = macro_args(id, 71);
    append_be32(args, static_cast<uint32_t>(offset));
    args.push_back(static_cast<uint8_t>(kChunkLength));
    args.resize(71, 0);
    TAVRIK_ASSIGN_OR_RETURN(auto reply,
                            device.sr_with(cmd::kReadMacroFunctionChunk, args, kChunkTransferWait));
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size - offset, kChunkLength));
    function.insert(function.end(), reply.begin(), reply.begin() + n);
  }
  return function;
}

// The info block of a definition, checked before anything is sent: bad hex text must not
// cost the user the macro stored under the id. Nothing when the definition carries none.
Result<std::optional<std::vector<uint8_t>>> macro_info_bytes(
    const std::optional<std::string>& info_hex) {
  if (!info_hex) return std::optional<std::vector<uint8_t>>();
  TAVRIK_ASSIGN_OR_RETURN(auto info, parse_hex_bytes(*info_hex));
  if (info.size() > kMaxBlockLength) return fail("Macro info is too large to write");
  return std::optional<std::vector<uint8_t>>(std::move(info));
}

// Writes a macro in the device's order: delete what the id holds (there may be nothing),
// announce the function size, the function chunks, then the info chunks.
Status write_macro(ConnectedDevice& device, uint16_t id, const std::vector<uint8_t>& function,
                   const std::optional<std::vector<uint8_t>>& info) {
  (void)device.sr_with(cmd::kDeleteMacro, macro_args(id), 0);

  auto size_args = macro_args(id);
  append_be32(size_args, static_cast<uint32_t>(function.size()));
  TAVRIK_RETURN_IF_ERROR(device.sr_with(cmd::kSetMacroFunctionSize, size_args, 0));

  for (size_t offset = 0; offset < function.size(); offset += kChunkLength) {
    TAVRIK_RETURN_IF_ERROR(device.check_not_stopped());
    const size_t n = std::min(kChunkLength, function.size() - offset);
    auto args = macro_args(id, 7 + n);
    append_be32(args, static_cast<uint32_t>(offset));
    args.push_back(static_cast<uint8_t>(n));
    const auto chunk = std::span(function).subspan(offset, n);
    args.insert(args.end(), chunk.begin(), chunk.end());
    TAVRIK_RETURN_IF_ERROR(device.sr_with(cmd::kWriteMacroFunctionChunk, args, kChunkTransferWait));
  }

  if (!info) return ok_status();
  return write_block_in_chunks(device, cmd::kWriteMacroInfoChunk, macro_args(id), *info);
}

std::string macro_name(uint16_t id) { return "macro 0x" + hex_number(id, 4); }

// What an id held before a write replaced it.
struct StoredMacro {
  std::vector<uint8_t> function;
  std::optional<std::vector<uint8_t>> info;  // nothing: it could not be read
};

// The macro stored under `id`, read whole so that a failed write can put it back; nothing
// when the device lists no macro under the id. An info block that cannot be read is left
// out, as a read for display leaves it out.
Result<std::optional<StoredMacro>> read_stored_macro(ConnectedDevice& device, uint16_t id) {
  auto ids = get_macro_list(device);
  if (!ids) {
    return fail("Could not check what " + macro_name(id) +
                " holds before replacing it, so nothing was changed: " + ids.error());
  }
  if (std::find(ids->begin(), ids->end(), id) == ids->end()) {
    return std::optional<StoredMacro>();
  }
  StoredMacro stored;
  stored.info = read_macro_info(device, id);
  auto function = read_macro_function(device, id);
  if (!function) {
    return fail("Could not read " + macro_name(id) +
                " before replacing it, so nothing was changed (delete it first to replace it "
                "without a copy): " +
                function.error());
  }
  stored.function = std::move(function).value();
  return std::optional<StoredMacro>(std::move(stored));
}

// The macro as a line that `macro import` and the Macros section's Import All read back:
// a mapping from its decimal id to its operations as [category, payload] pairs (JSON is
// YAML). Nothing when the function bytes do not decode into operations.
std::optional<std::string> importable_text(uint16_t id, std::span<const uint8_t> function) {
  auto operations = decode_macro_function(function);
  if (!operations) return std::nullopt;
  Json pairs = Json::array();
  for (const auto& op : *operations) pairs.push_back(Json::array({op.category, op.payload}));
  return dump_json(Json{{std::to_string(id), pairs}});
}

// After a write of a macro the id did not hold failed: removes what was written of it.
std::string remove_partial(ConnectedDevice& device, uint16_t id, const std::string& error) {
  const std::string name = macro_name(id);
  auto removed = device.sr_with(cmd::kDeleteMacro, macro_args(id), 0);
  bool gone = bool(removed);
  if (!removed) {
    // Nothing to delete is also a refusal: the device's list tells.
    auto ids = get_macro_list(device);
    gone = ids && std::find(ids->begin(), ids->end(), id) == ids->end();
  }
  if (gone) {
    return "Could not write " + name +
           "; nothing of it is left on the mouse. The write failed: " + error;
  }
  device.append_log("error", name + " was written in part and could not be removed");
  return "Could not write " + name + ", and an incomplete " + name +
         " may be left on the mouse: removing it failed (" + removed.error() + "); delete " + name +
         ". The write failed: " + error;
}

// After a write over a stored macro failed: writes the stored one back, in the same order.
std::string put_back(ConnectedDevice& device, uint16_t id, const StoredMacro& stored,
                     const std::string& error) {
  const std::string name = macro_name(id);
  auto restored = write_macro(device, id, stored.function, stored.info);
  if (restored) {
    std::string text =
        "Could not write " + name + "; the previous macro was put back. The write failed: " + error;
    if (!stored.info) {
      text += " (its info block could not be read beforehand, so it was not put back)";
    }
    return text;
  }
  // Keep everything the user needs to put it back by hand: the whole definition in the
  // debug log, and an importable line in the error.
  Json previous = {
      {"macroId", id},
      {"functionHex", bytes_to_hex_compact(stored.function)},
      {"macroInfoHex", stored.info ? Json(bytes_to_hex_compact(*stored.info)) : Json(nullptr)}};
  device.append_log("error", name + " could not be put back; it was " + dump_json(previous));
  std::string text = "Could not write " + name +
                     ", and putting the previous macro back failed too, so " + name +
                     " may now be incomplete or missing. ";
  if (auto line = importable_text(id, stored.function)) {
    text +=
        "To put it back, import this line (the debug log keeps it too) with tavrikctl macro "
        "import FILE, or paste it into All macros YAML in the Macros section and press Import "
        "All: " +
        *line + ". ";
  } else {
    text +=
        "Its function bytes, kept in the debug log, do not decode into operations, so it "
        "cannot be imported. ";
  }
  return text + "The write failed: " + error + "; putting it back failed: " + restored.error();
}

}  // namespace

Result<std::vector<uint16_t>> get_macro_list(ConnectedDevice& device) {
  TAVRIK_ASSIGN_OR_RETURN(auto count_reply, device.sr_with(cmd::kGetMacroCount, {0, 0}));
  const size_t count = be16(count_reply, 0);
  if (count > kMaxMacroCount) {
    return fail("Device reported an implausible macro count of " + std::to_string(count) +
                " (at most " + std::to_string(kMaxMacroCount) + ")");
  }
  std::vector<uint16_t> ids;
  while (ids.size() < count) {
    TAVRIK_RETURN_IF_ERROR(device.check_not_stopped());
    std::vector<uint8_t> args;
    append_be16(args, static_cast<uint16_t>(ids.size()));
    args.resize(68, 0);
    TAVRIK_ASSIGN_OR_RETURN(auto page, device.sr_with(cmd::kGetMacroIdPage, args, 0));
    const size_t total = be16(page, 0);
    if (total <= ids.size()) break;
    const size_t n = std::min(total - ids.size(), kPageIds);
    for (size_t i = 0; i < n; ++i) ids.push_back(be16(page, 2 + 2 * i));
  }
  return ids;
}

Status erase_macro_flash(ConnectedDevice& device) {
  TAVRIK_RETURN_IF_ERROR(device.sr_with(cmd::kStartMacroErase, kMacroEraseArgs, 0));
  for (int poll = 0; poll < kErasePolls; ++poll) {
    TAVRIK_RETURN_IF_ERROR(device.check_not_stopped());
    TAVRIK_ASSIGN_OR_RETURN(auto reply, device.sr_with(cmd::kPollMacroErase, kMacroEraseArgs, 0));
    if (std::equal(std::begin(kMacroEraseFinished), std::end(kMacroEraseFinished), reply.begin())) {
      return ok_status();
    }
    device.clock().sleep_ms(kErasePollIntervalMs);
  }
  return fail("Resetting macro flash took too long");
}

Result<std::vector<uint16_t>> list_macros(AppState& state) {
  return with_device(state, [](ConnectedDevice& d) { return get_macro_list(d); });
}

Result<MacroDefinition> get_macro_definition(AppState& state, uint16_t macro_id) {
  return with_device(state, [&](ConnectedDevice& d) -> Result<MacroDefinition> {
    MacroDefinition definition;
    definition.macroId = macro_id;
    if (auto info = read_macro_info(d, macro_id)) {
      definition.macroInfoHex = bytes_to_hex_compact(*info);
    }
    TAVRIK_ASSIGN_OR_RETURN(auto function, read_macro_function(d, macro_id));
    TAVRIK_ASSIGN_OR_RETURN(definition.operations, decode_macro_function(function));
    return definition;
  });
}

Result<std::vector<uint16_t>> set_macro_definition(AppState& state, uint16_t macro_id,
                                                   MacroDefinition definition) {
  // Every operation is encoded, and the info block decoded, before the device is touched.
  TAVRIK_ASSIGN_OR_RETURN(auto function, encode_macro_function(definition.operations));
  if (function.size() > kMaxMacroFunctionLength) {
    return fail("Macro function is too large to write");
  }
  TAVRIK_ASSIGN_OR_RETURN(auto info, macro_info_bytes(definition.macroInfoHex));
  return with_device(state, [&](ConnectedDevice& d) -> Result<std::vector<uint16_t>> {
    // The write deletes what the id holds first; a copy read beforehand is written back
    // when the new macro cannot be written whole.
    TAVRIK_ASSIGN_OR_RETURN(auto stored, read_stored_macro(d, macro_id));
    if (auto written = write_macro(d, macro_id, function, info); !written) {
      // The copy goes back even while tavrik closes: stopping here would leave the id
      // holding a part of the new macro.
      const std::stop_token stop = d.stop_token();
      d.set_stop_token({});
      std::string error = stored ? put_back(d, macro_id, *stored, written.error())
                                 : remove_partial(d, macro_id, written.error());
      d.set_stop_token(stop);
      d.append_log("error", error);
      return fail(std::move(error));
    }
    return get_macro_list(d);
  });
}

Result<std::vector<uint16_t>> delete_macro(AppState& state, uint16_t macro_id) {
  return with_device(state, [&](ConnectedDevice& d) -> Result<std::vector<uint16_t>> {
    TAVRIK_RETURN_IF_ERROR(d.sr_with(cmd::kDeleteMacro, macro_args(macro_id), 0));
    return get_macro_list(d);
  });
}

Result<std::vector<uint16_t>> reset_macro_flash(AppState& state) {
  return with_device(state, [](ConnectedDevice& d) -> Result<std::vector<uint16_t>> {
    TAVRIK_RETURN_IF_ERROR(erase_macro_flash(d));
    return get_macro_list(d);
  });
}

Result<InfoState> reset_flash(AppState& state) {
  return with_device(state, [](ConnectedDevice& d) -> Result<InfoState> {
    TAVRIK_RETURN_IF_ERROR(erase_macro_flash(d));
    return info_snapshot(d);
  });
}

}  // namespace tavrik