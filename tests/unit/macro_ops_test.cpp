// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/macro_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "codecs/value_maps.h"
#include "test_support.h"

namespace tavrik {
namespace {

using testing::SimulatedSetup;
using Bytes = std::vector<uint8_t>;

// The codes as the simulated mouse records them. Those with bit 0x80 set in the low byte ask the
// device for something, and those without it change what it stores: 0x0609 writes a function chunk
// and 0x0689 reads one.
constexpr uint16_t kCount = 0x0680, kPage = 0x068B, kDelete = 0x0603, kSize = 0x0608,
                   kChunk = 0x0609, kInfoChunk = 0x060C, kReadSize = 0x0688, kReadChunk = 0x0689,
                   kReadInfo = 0x068C, kErase = 0x060A, kPoll = 0x068A, kStorage = 0x068E;

// The requests of one command code, in the order received.
std::vector<sim::ReceivedRequest> requests_of(const SimulatedSetup& setup, uint16_t command) {
  // The matching requests are copied, so the result stays valid when later calls make the mouse
  // record more.
  std::vector<sim::ReceivedRequest> out;
  for (const auto& r : setup.mouse->requests()) {
    if (r.command == command) out.push_back(r);
  }
  return out;
}

// Counts only the 500 ms pauses between erase polls. The fake clock also records the transport's
// 10 ms wait before each read, which would otherwise be mixed in.
size_t erase_sleeps(const SimulatedSetup& setup) {
  return std::count(setup.clock.sleeps.begin(), setup.clock.sleeps.end(), 500u);
}

// ---- listing ----

TEST(ListMacros, NoMacrosTakeOneExchange) {
  SimulatedSetup setup;
  // The default mouse holds macro 1, so it has to be emptied first. A count of zero then ends the
  // listing before any page is asked for.
  setup.mouse->state().macros.clear();
  auto result = setup.call("list_macros");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, Json::array());
  EXPECT_EQ(setup.commands_sent(), std::vector<uint16_t>{kCount});
  EXPECT_EQ(setup.mouse->requests()[0].args, (Bytes{0, 0}));
}

TEST(ListMacros, FortyMacrosTakeTwoPages) {
  SimulatedSetup setup;
  std::vector<uint16_t> ids;
  for (uint16_t i = 0; i < 40; ++i) {
    // The ids run from 0x0100 in steps of 3, so they need both bytes, and a list of positions
    // could not pass for a list of ids.
    const uint16_t id = static_cast<uint16_t>(0x0100 + 3 * i);
    setup.mouse->state().macros[id] = {{0x11, 0x01}, {}};
    ids.push_back(id);
  }
  // Without this the default macro 1 would be the 41st entry and come first in the list.
  setup.mouse->state().macros.erase(1);
  auto result = get_macro_list(setup.device());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, ids);
  EXPECT_EQ(setup.commands_sent(), (std::vector<uint16_t>{kCount, kPage, kPage}));
  const auto pages = requests_of(setup, kPage);
  // A page request starts with the index of the first id wanted, high byte first, and the rest is
  // zero. The index counts ids and not bytes: the first page holds 32 ids, so the second starts at
  // 32 and brings the remaining 8.
  Bytes first(68, 0), second(68, 0);
  second[1] = 32;
  EXPECT_EQ(pages[0].args, first);
  EXPECT_EQ(pages[1].args, second);
}

// Sizes and counts the device reports are checked before any chunk or page is read: a
// device answering garbage gets one clear error, not millions of exchanges.
TEST(MacroReads, ImplausibleSizesFailBeforeReadingOn) {
  // Size replies repeat the macro id and then give four size bytes, high byte first: 00 10 00 01
  // is 1048577, one more than allowed. The sent list ends at the command whose reply is refused,
  // which shows that nothing was read after it.
  const struct {
    const char* command;
    uint16_t overridden;
    Bytes reply;
    std::vector<uint16_t> sent;
    std::string error;
  } cases[] = {
      {"list_macros",
       kCount,
       {0xFF, 0xFF},
       {kCount},
       "Device reported an implausible macro count of 65535 (at most 1024)"},
      {"get_macro_definition",
       kReadSize,
       {0, 1, 0xFF, 0xFF, 0xFF, 0xFF},
       {kReadInfo, kReadSize},
       "Device reported an implausible macro function size of 4294967295 bytes (at most "
       "1048576)"},
      {"get_macro_definition",
       kReadSize,
       {0, 1, 0x00, 0x10, 0x00, 0x01},
       {kReadInfo, kReadSize},
       "Device reported an implausible macro function size of 1048577 bytes (at most "
       "1048576)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    SimulatedSetup setup;
    setup.mouse->state().reply_overrides[c.overridden] = c.reply;
    // The macro id goes to every command here, including list_macros, which has no use for it and
    // must still run.
    auto result = setup.call(c.command, {{"macroId", 1}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(setup.commands_sent(), c.sent);
  }

  // At the limits, the reads go on.
  SimulatedSetup setup;
  // 04 00 is 1024, exactly the limit. Every page gets the same reply, so the ids repeat from page
  // to page, and the full size below shows that equal entries are not merged.
  setup.mouse->state().reply_overrides[kCount] = {0x04, 0x00};
  setup.mouse->state().reply_overrides[kPage] = {0x04, 0x00};
  auto listed = setup.call("list_macros");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(listed->size(), 1024u);
}

// ---- reading ----

// A function of `ops` one-byte delays (two bytes each) and an info block of `info` bytes.
void store_macro(SimulatedSetup& setup, uint16_t id, size_t ops, size_t info) {
  sim::MacroState m;
  // The delay value is the operation's index cut to one byte, so it starts over at 0 after 255
  // operations.
  for (size_t i = 0; i < ops; ++i) m.function.insert(m.function.end(), {0x11, uint8_t(i)});
  m.info.resize(info);
  // Info bytes count up from 0, so a chunk put at the wrong offset changes the result.
  std::iota(m.info.begin(), m.info.end(), uint8_t{0});
  setup.mouse->state().macros[id] = m;
}

TEST(GetMacroDefinition, ReadsInfoThenSizeThenChunks) {
  SimulatedSetup setup;  // macro 1: a key press, a delay and the release; info 00 01 4b 65 79
  auto result = setup.call("get_macro_definition", {{"macroId", 1}});
  ASSERT_TRUE(result) << result.error();
  // The whole text is compared, which fixes the order of the keys as well as the values. The
  // stored function is 01 04 11 64 02 04: key 4 down, a delay of 0x64 = 100, key 4 up.
  EXPECT_EQ(dump_json(*result), R"({"macroId":1,"macroInfoHex":"00014b6579","operations":[)"
                                R"({"category":"keyboard","payload":{"is_up":false,"key":4}},)"
                                R"({"category":"delay","payload":{"value":100}},)"
                                R"({"category":"keyboard","payload":{"is_up":true,"key":4}}]})");
  ASSERT_EQ(setup.commands_sent(), (std::vector<uint16_t>{kReadInfo, kReadSize, kReadChunk}));
  // Requests have the full size of the reply: 6 + 64 bytes for an info chunk, 2 + 4 for the size,
  // 7 + 64 for a function chunk. Each starts with the two-byte macro id.
  Bytes info(70, 0), size(6, 0), chunk(71, 0);
  info[1] = size[1] = chunk[1] = 1;
  // The chunk length asked for is a full 64 bytes although the function has only 6, so the reader
  // has to cut the reply to the announced size.
  chunk[6] = 0x40;
  EXPECT_EQ(setup.mouse->requests()[0].args, info);
  EXPECT_EQ(setup.mouse->requests()[1].args, size);
  EXPECT_EQ(setup.mouse->requests()[2].args, chunk);
}

TEST(GetMacroDefinition, ReadsLargeBlocksIn64ByteChunks) {
  SimulatedSetup setup;
  // 130 function bytes need three chunks (64, 64 and 2), and 70 info bytes need two (64 and 6).
  store_macro(setup, 0x0203, 65, 70);  // 130 function bytes
  auto result = get_macro_definition(setup.state, 0x0203);
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->operations.size(), 65u);
  // Operation 64 sits at bytes 128 and 129, so it decodes properly only if the third chunk was
  // read and joined at the right place.
  EXPECT_EQ(dump_json(result->operations[64].payload), R"({"value":64})");
  Bytes info(70);
  std::iota(info.begin(), info.end(), uint8_t{0});
  EXPECT_EQ(result->macroInfoHex, bytes_to_hex_compact(info));

  const auto chunks = requests_of(setup, kReadChunk);
  ASSERT_EQ(chunks.size(), 3u);
  // The header is the id, a four-byte offset and the length. The offsets are 0, 64 and 128, and
  // the last request still asks for 0x40 bytes though only 2 remain.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Bytes(chunks[i].args.begin(), chunks[i].args.begin() + 7),
              (Bytes{0x02, 0x03, 0, 0, 0, uint8_t(64 * i), 0x40}));
  }
  const auto infos = requests_of(setup, kReadInfo);
  ASSERT_EQ(infos.size(), 2u);
  // Info requests have a two-byte offset after the id, and this is its low byte.
  EXPECT_EQ(infos[1].args[3], 64);
}

TEST(GetMacroDefinition, InfoReadFailureGivesNullInfo) {
  // 100 info bytes take two chunks. Failing the first and then the second covers a block that
  // can't be read at all and one that breaks off halfway.
  for (unsigned failing_chunk : {0u, 1u}) {
    SCOPED_TRACE(failing_chunk);
    SimulatedSetup setup;
    store_macro(setup, 5, 2, 100);
    // Let `failing_chunk` chunks through, then fail the next one.
    if (failing_chunk > 0) {
      setup.mouse->inject({kReadInfo, sim::Fault::Kind::kStatus, 0x02, failing_chunk});
    }
    setup.mouse->inject({kReadInfo, sim::Fault::Kind::kStatus, 0x03, 1});
    auto result = setup.call("get_macro_definition", {{"macroId", 5}});
    ASSERT_TRUE(result) << result.error();
    // The 64 bytes already read in the second round are dropped, since a partial block would look
    // like a complete one. The operations are still returned, because the info isn't needed to
    // decode them.
    EXPECT_TRUE((*result)["macroInfoHex"].is_null());
    EXPECT_EQ((*result)["operations"].size(), 2u);
  }
}

TEST(GetMacroDefinition, Failures) {
  struct Case {
    const char* name;
    Bytes function;
    std::optional<sim::Fault> fault;
    const char* error;
  };
  // In the first case the leading delay decodes and the next type byte doesn't. The whole read
  // fails then; the part that did decode is not returned.
  const Case cases[] = {
      {"undecodable function",
       {0x11, 0x05, 0x0C, 0x01},
       std::nullopt,
       "Unsupported macro op type 0x0c"},
      {"truncated function", {0x05, 0x00}, std::nullopt, "Macro operation payload is truncated"},
      {"size read fails",
       {0x11, 0x05},
       sim::Fault{kReadSize, sim::Fault::Kind::kStatus, 0x04, 1},
       "Device reported command timeout"},
      {"chunk read fails",
       {0x11, 0x05},
       sim::Fault{kReadChunk, sim::Fault::Kind::kStatus, 0x03, 1},
       "Device reported command failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedSetup setup;
    setup.mouse->state().macros[1].function = c.function;
    if (c.fault) setup.mouse->inject(*c.fault);
    auto result = get_macro_definition(setup.state, 1);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST(GetMacroDefinition, EmptyFunctionReadsNoChunk) {
  SimulatedSetup setup;
  setup.mouse->state().macros[3] = {};
  auto result = get_macro_definition(setup.state, 3);
  ASSERT_TRUE(result) << result.error();
  // An empty string says that the info block was read and is empty. Null is kept for a block that
  // couldn't be read.
  EXPECT_EQ(result->macroInfoHex, "");
  EXPECT_TRUE(result->operations.empty());
  EXPECT_EQ(setup.commands_sent(), (std::vector<uint16_t>{kReadInfo, kReadSize}));
}

// ---- writing ----

Json definition_json(size_t delay_ops, Json info_hex, uint16_t inner_id = 9) {
  // A delay below 256 encodes to two bytes, so n operations make a function of 2n bytes for the
  // counts used here: 65 give 130 bytes, or three chunks.
  Json operations = Json::array();
  for (size_t i = 0; i < delay_ops; ++i) {
    operations.push_back({{"category", "delay"}, {"payload", {{"value", i}}}});
  }
  return {{"macroId", inner_id}, {"macroInfoHex", std::move(info_hex)}, {"operations", operations}};
}

TEST(SetMacroDefinition, WritesFunctionAndInfoInChunksThenLists) {
  SimulatedSetup setup;
  Bytes info(70);
  // The info bytes run from 0x80 to 0xC5, so the second chunk, starting at offset 64, must begin
  // with 0x80 + 64 = 0xC0.
  std::iota(info.begin(), info.end(), uint8_t{0x80});
  // The id inside the definition (9) is not used; the command's id is.
  auto result = setup.call(
      "set_macro_definition",
      {{"macroId", 0x0102}, {"definition", definition_json(65, bytes_to_hex_compact(info))}});
  ASSERT_TRUE(result) << result.error();
  // 258 is 0x0102, the new id. The default macro 1 is still there, so writing one macro leaves the
  // others alone.
  EXPECT_EQ(*result, Json::parse("[1, 258]"));

  // The list first: nothing is stored under the id, so there is nothing to keep a copy of.
  EXPECT_EQ(setup.commands_sent(),
            (std::vector<uint16_t>{kCount, kPage, kDelete, kSize, kChunk, kChunk, kChunk,
                                   kInfoChunk, kInfoChunk, kCount, kPage}));
  EXPECT_EQ(requests_of(setup, kDelete)[0].args, (Bytes{0x01, 0x02}));
  // The size announcement is the id and then the function's length in four bytes, high byte first.
  EXPECT_EQ(requests_of(setup, kSize)[0].args, (Bytes{0x01, 0x02, 0, 0, 0, 130}));

  const auto chunks = requests_of(setup, kChunk);
  // Writes carry the real length of each chunk, unlike reads, which ask for 64 bytes every time.
  // The last request is therefore 7 + 2 bytes long.
  const size_t offsets[] = {0, 64, 128}, lengths[] = {64, 64, 2};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(chunks[i].args.size(), 7 + lengths[i]);
    EXPECT_EQ(Bytes(chunks[i].args.begin(), chunks[i].args.begin() + 7),
              (Bytes{0x01, 0x02, 0, 0, 0, uint8_t(offsets[i]), uint8_t(lengths[i])}));
  }
  // The info header is the id, a two-byte offset and a two-byte total. The total stays 70 in both
  // chunks, and no length byte is sent.
  const auto infos = requests_of(setup, kInfoChunk);
  EXPECT_EQ(Bytes(infos[0].args.begin(), infos[0].args.begin() + 6),
            (Bytes{0x01, 0x02, 0, 0, 0, 70}));
  EXPECT_EQ(infos[0].args.size(), 6u + 64);
  EXPECT_EQ(Bytes(infos[1].args.begin(), infos[1].args.end()),
            (Bytes{0x01, 0x02, 0, 64, 0, 70, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5}));

  const auto& stored = setup.mouse->state().macros.at(0x0102);
  // Only the operations are encoded here, so the null info in this definition doesn't affect the
  // comparison.
  EXPECT_EQ(
      stored.function,
      encode_macro_function(MacroDefinition::from_json(definition_json(65, nullptr))->operations)
          .value());
  EXPECT_EQ(stored.info, info);
  EXPECT_EQ(setup.mouse->state().macros.count(9), 0u);

  // Chunk transfers get the longer poll budget.
  size_t long_budget = 0;
  for (const auto& entry : setup.log()) {
    if (entry.level == "tx" && entry.message.find("wait_power=1") != std::string::npos) {
      ++long_budget;
      EXPECT_TRUE(entry.message.starts_with("cmd=0x0609") ||
                  entry.message.starts_with("cmd=0x060c"))
          << entry.message;
    }
  }
  // Three function chunks and two info chunks. The loop also rejects the longer budget on any
  // other command, so adding a chunked command means extending it.
  EXPECT_EQ(long_budget, 5u);
}

TEST(SetMacroDefinition, ReplacesAStoredMacro) {
  SimulatedSetup setup;  // macro 1 exists, with an info block
  auto result = setup.call("set_macro_definition",
                           {{"macroId", 1}, {"definition", definition_json(1, nullptr)}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, Json::parse("[1]"));
  EXPECT_EQ(setup.mouse->state().macros.at(1).function, (Bytes{0x11, 0x00}));
  // The new definition brings no info, and the old block must not stay behind attached to the new
  // function.
  EXPECT_TRUE(setup.mouse->state().macros.at(1).info.empty());
}

TEST(SetMacroDefinition, InfoHexNullOrEmptyWritesNoInfo) {
  for (Json info : {Json(nullptr), Json("")}) {
    SCOPED_TRACE(dump_json(info));
    SimulatedSetup setup;
    auto result = setup.call("set_macro_definition",
                             {{"macroId", 4}, {"definition", definition_json(2, info)}});
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(requests_of(setup, kInfoChunk).empty());
  }
}

// Bad info text is found before the stored macro is deleted: the mouse keeps it as it was.
TEST(SetMacroDefinition, BadInfoHexLeavesTheStoredMacroAlone) {
  // The info total is sent in two bytes, so 65535 is the most it can say; 2 * 65536 hex digits
  // make 65536 bytes, one too many. In the second case the first pair is valid, so the text has to
  // be parsed to its end before anything is sent.
  const struct {
    std::string info_hex;
    std::string error;
  } cases[] = {
      {"abc", "Hex input must contain an even number of characters"},
      {"01zz", "Invalid hex byte 'zz'"},
      {std::string(2 * 65536, '0'), "Macro info is too large to write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    SimulatedSetup setup;  // macro 1 exists, with an info block
    const auto before = setup.mouse->state().macros.at(1);
    auto result = setup.call("set_macro_definition",
                             {{"macroId", 1}, {"definition", definition_json(2, c.info_hex)}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    // Not even the list is read, so the check comes before the first exchange and not merely
    // before the delete.
    EXPECT_TRUE(setup.mouse->requests().empty());
    EXPECT_EQ(setup.mouse->state().macros.at(1).function, before.function);
    EXPECT_EQ(setup.mouse->state().macros.at(1).info, before.info);
  }
}

TEST(SetMacroDefinition, RefusedOperationSendsNothing) {
  SimulatedSetup setup;
  Json definition = definition_json(2, nullptr);
  // The two operations before this one are valid. All of them have to be encoded before the first
  // request, or the refusal would come with the old macro already deleted.
  definition["operations"].push_back({{"category", "delay"}, {"payload", {{"value", 70000}}}});
  auto result = setup.call("set_macro_definition", {{"macroId", 4}, {"definition", definition}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "delay.value must be between 0 and 65535");
  EXPECT_TRUE(setup.mouse->requests().empty());
}

// Replacing a stored macro reads it whole first (after the list that says it is there),
// then writes in the device's order: delete, size, chunks, info.
TEST(SetMacroDefinition, ReadsTheStoredMacroBeforeReplacingIt) {
  SimulatedSetup setup;  // macro 1 exists, with an info block
  // One delay and one info byte keep the new macro to a single chunk of each kind, so every
  // command in the expected order stands for one step.
  auto result = setup.call("set_macro_definition",
                           {{"macroId", 1}, {"definition", definition_json(1, "01")}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(setup.commands_sent(),
            (std::vector<uint16_t>{kCount, kPage, kReadInfo, kReadSize, kReadChunk, kDelete, kSize,
                                   kChunk, kInfoChunk, kCount, kPage}));
}

// The stored macro of the default mouse (id 1), and a new definition of 130 function bytes
// (three chunks) and 70 info bytes (two chunks) to write over it or to a free id.
struct WriteFault {
  const char* name;
  // Id 1 is stored on the default mouse and gets replaced; id 4 is free.
  uint16_t id;
  // Faults in order: a success status lets that many exchanges of the command through.
  std::vector<sim::Fault> faults;
  // The full text returned to the caller. The same text must also be in the debug log at error
  // level.
  std::string error;
  // What the id holds afterwards; nothing: it holds no macro.
  std::optional<sim::MacroState> left;
};

// Status 0x02 is success, so this injects no failure. It uses up `count` exchanges before the next
// fault for the same command takes effect.
sim::Fault passes(uint16_t command, unsigned count) {
  return {command, sim::Fault::Kind::kStatus, 0x02, count};
}
// Status 0x03 reaches the caller as "Device reported command failure". Once `count` exchanges have
// failed, the command works again.
sim::Fault fails(uint16_t command, unsigned count = 1) {
  return {command, sim::Fault::Kind::kStatus, 0x03, count};
}

// A write that cannot be finished leaves the macro that was there: at any chunk, the size
// announcement or the info. One to a free id leaves nothing of itself.
TEST(SetMacroDefinition, AFailedWriteLeavesWhatWasThere) {
  const sim::MacroState before = sim::default_state(0x00AB).macros.at(1);
  const std::string failed = "The write failed: Device reported command failure";
  const std::string put_back = "Could not write macro 0x0001; the previous macro was put back. ";
  // Faults are used up as they strike. With passes(kChunk, 1) and fails(kChunk), chunk one goes
  // through, chunk two fails, and the chunk that puts the old macro back succeeds. In the last
  // case two deletes must fail: the one before the write, which is tolerated because the id is
  // free, and the one that should clear away the partial macro.
  const WriteFault cases[] = {
      {"first chunk", 1, {fails(kChunk)}, put_back + failed, before},
      {"middle chunk", 1, {passes(kChunk, 1), fails(kChunk)}, put_back + failed, before},
      {"last chunk", 1, {passes(kChunk, 2), fails(kChunk)}, put_back + failed, before},
      {"size", 1, {fails(kSize)}, put_back + failed, before},
      {"last info chunk", 1, {passes(kInfoChunk, 1), fails(kInfoChunk)}, put_back + failed, before},
      {"a reply for another macro",
       1,
       {passes(kChunk, 1), {kChunk, sim::Fault::Kind::kReplyCommand, 0x0609 ^ 0x80, 1}},
       put_back +
           "The write failed: Device replied to a different command; close other software using "
           "it",
       before},
      // The info read is left out, as a read for display leaves it out: the operations go
      // back without it.
      {"stored info unreadable",
       1,
       {fails(kReadInfo), fails(kChunk)},
       put_back + failed + " (its info block could not be read beforehand, so it was not put back)",
       sim::MacroState{before.function, {}}},
      {"free id, middle chunk",
       4,
       {passes(kChunk, 1), fails(kChunk)},
       "Could not write macro 0x0004; nothing of it is left on the mouse. " + failed,
       std::nullopt},
      // The size is refused, so there is nothing to delete: the list tells.
      {"free id, size",
       4,
       {fails(kSize)},
       "Could not write macro 0x0004; nothing of it is left on the mouse. " + failed,
       std::nullopt},
      {"free id, the partial one cannot be removed",
       4,
       {fails(kDelete, 2), passes(kChunk, 1), fails(kChunk)},
       "Could not write macro 0x0004, and an incomplete macro 0x0004 may be left on the mouse: "
       "removing it failed (Device reported command failure); delete macro 0x0004. " +
           failed,
       sim::MacroState{Bytes(130, 0), {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedSetup setup;
    // The order of injection matters: a pass has to go in before the failure it delays.
    for (const auto& f : c.faults) setup.mouse->inject(f);
    auto result =
        setup.call("set_macro_definition",
                   {{"macroId", c.id}, {"definition", definition_json(65, std::string(140, 'a'))}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    const auto& macros = setup.mouse->state().macros;
    if (c.left) {
      ASSERT_TRUE(macros.contains(c.id));
      // For id 4 only the size is compared, since a half-written function holds the bytes that
      // arrived before the failure. For id 1 the contents must match as well.
      EXPECT_EQ(macros.at(c.id).function.size(), c.left->function.size());
      if (c.id == 1) {
        EXPECT_EQ(macros.at(c.id).function, c.left->function);
      }
      EXPECT_EQ(macros.at(c.id).info, c.left->info);
    } else {
      EXPECT_FALSE(macros.contains(c.id));
    }
    const auto log = setup.log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const auto& e) {
      return e.level == "error" && e.message == c.error;
    }));
  }
}

// The copy goes back in the device's order, with the stored bytes.
TEST(SetMacroDefinition, PutsThePreviousMacroBackInTheWriteOrder) {
  SimulatedSetup setup;
  // One failure only: it hits the new macro's first chunk and is gone by the time the old macro is
  // written back.
  setup.mouse->inject(fails(kChunk));
  ASSERT_FALSE(setup.call("set_macro_definition",
                          {{"macroId", 1}, {"definition", definition_json(65, nullptr)}}));
  const auto& requests = setup.mouse->requests();
  const auto failed = std::find_if(requests.begin(), requests.end(),
                                   [](const auto& r) { return r.command == kChunk; });
  ASSERT_NE(failed, requests.end());
  // Starts just behind the failed chunk, so it holds the put-back and nothing else. Four requests
  // also means that the list isn't read again after a failed write.
  std::vector<sim::ReceivedRequest> after(failed + 1, requests.end());
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0].command, kDelete);
  EXPECT_EQ(after[0].args, (Bytes{0, 1}));
  EXPECT_EQ(after[1].command, kSize);
  // The old function has 6 bytes, not the 130 of the definition that failed.
  EXPECT_EQ(after[1].args, (Bytes{0, 1, 0, 0, 0, 6}));
  EXPECT_EQ(after[2].command, kChunk);
  EXPECT_EQ(after[2].args, (Bytes{0, 1, 0, 0, 0, 0, 6, 0x01, 0x04, 0x11, 0x64, 0x02, 0x04}));
  EXPECT_EQ(after[3].command, kInfoChunk);
  EXPECT_EQ(after[3].args, (Bytes{0, 1, 0, 0, 0, 5, 0x00, 0x01, 0x4B, 0x65, 0x79}));
}

// When the copy cannot go back either, the error says what is left and gives the previous
// macro as a line `macro import` reads; the debug log keeps all of it, info included.
TEST(SetMacroDefinition, APutBackThatFailsSaysHowToRestoreByHand) {
  SimulatedSetup setup;
  setup.mouse->inject(fails(kChunk, 2));  // the new macro's first chunk, then the copy's
  auto result = setup.call("set_macro_definition",
                           {{"macroId", 1}, {"definition", definition_json(65, nullptr)}});
  ASSERT_FALSE(result);
  // The import format maps the id, as text, to a list of [category, payload] pairs. It has no
  // place for the info block, so only the log entry checked further down keeps that.
  const std::string line = R"({"1":[["keyboard",{"is_up":false,"key":4}],["delay",{"value":100}],)"
                           R"(["keyboard",{"is_up":true,"key":4}]]})";
  EXPECT_EQ(result.error(),
            "Could not write macro 0x0001, and putting the previous macro back failed too, so "
            "macro 0x0001 may now be incomplete or missing. To put it back, import this line "
            "(the debug log keeps it too) with tavrikctl macro import FILE, or paste it into All "
            "macros YAML in the Macros section and press Import All: " +
                line +
                ". The write failed: Device reported command failure; putting it back failed: "
                "Device reported command failure");
  // The line is the all-macros format: its operations encode to the stored bytes.
  const Json all = Json::parse(line);
  // Turns each pair back into a category and a payload, so that encoding them can be compared with
  // the bytes the mouse held.
  std::vector<MacroOperationState> operations;
  for (const auto& pair : all["1"]) operations.push_back({pair[0], pair[1]});
  EXPECT_EQ(encode_macro_function(operations).value(),
            sim::default_state(0x00AB).macros.at(1).function);
  // The log entry holds the raw function and info bytes as hex, so it doesn't depend on the
  // function being decodable.
  const auto log = setup.log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const auto& e) {
    return e.level == "error" && e.message ==
                                     R"(macro 0x0001 could not be put back; it was {"macroId":1,)"
                                     R"("functionHex":"010411640204","macroInfoHex":"00014b6579"})";
  }));

  // A stored macro whose bytes are no operations cannot be imported: the log has them.
  SimulatedSetup garbage;
  // These bytes don't decode, yet the replacement still gets as far as writing. The copy taken
  // beforehand is therefore of raw bytes, and a macro that can't be displayed can still be
  // replaced.
  garbage.mouse->state().macros[1].function = Bytes(320, 0);
  garbage.mouse->inject(fails(kChunk, 2));
  auto broken = garbage.call("set_macro_definition",
                             {{"macroId", 1}, {"definition", definition_json(2, nullptr)}});
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("Its function bytes, kept in the debug log, do not decode into "
                                "operations, so it cannot be imported. The write failed: "),
            std::string::npos)
      << broken.error();
}

// What cannot be copied is not replaced: nothing is written.
TEST(SetMacroDefinition, AStoredMacroThatCannotBeReadIsNotReplaced) {
  // A failed list and a failed read have different texts. Only the second suggests deleting the
  // macro first, because by then it is known to be there.
  const struct {
    sim::Fault fault;
    std::string error;
  } cases[] = {
      {fails(kCount),
       "Could not check what macro 0x0001 holds before replacing it, so nothing was changed: "
       "Device reported command failure"},
      {fails(kReadSize),
       "Could not read macro 0x0001 before replacing it, so nothing was changed (delete it "
       "first to replace it without a copy): Device reported command failure"},
      {{kReadSize, sim::Fault::Kind::kForeignArgs, 1, 1},
       "Could not read macro 0x0001 before replacing it, so nothing was changed (delete it "
       "first to replace it without a copy): Device replied to a different command; close "
       "other software using it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    SimulatedSetup setup;
    setup.mouse->inject(c.fault);
    auto result = setup.call("set_macro_definition",
                             {{"macroId", 1}, {"definition", definition_json(2, nullptr)}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    // The delete is the first step that changes the mouse, so its absence shows that the stored
    // macro was never at risk.
    EXPECT_TRUE(requests_of(setup, kDelete).empty());
    EXPECT_EQ(setup.mouse->state().macros.at(1).function,
              sim::default_state(0x00AB).macros.at(1).function);
  }
}

// Closing tavrik stops the write, not the copy going back.
TEST(SetMacroDefinition, AStoppedWriteStillPutsThePreviousMacroBack) {
  SimulatedSetup setup;
  std::stop_source stop;
  // The stop is requested during the first wait after a chunk has been received. The new function
  // has three chunks, so the write is ended partway, while the put-back must run to its end
  // although the token stays stopped.
  setup.clock.on_sleep = [&] {
    if (!requests_of(setup, kChunk).empty()) stop.request_stop();
  };
  auto result =
      setup.call("set_macro_definition",
                 {{"macroId", 1}, {"definition", definition_json(65, nullptr)}}, stop.get_token());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "Could not write macro 0x0001; the previous macro was put back. The write failed: "
            "Stopped: tavrik is closing");
  EXPECT_EQ(setup.mouse->state().macros.at(1).function,
            sim::default_state(0x00AB).macros.at(1).function);
}

// A stop request (the app closing) ends a long transfer at the next chunk, and a device
// that stays busy at the next poll, instead of holding the device for the whole transfer.
TEST(MacroTransfers, EndAtAStopRequest) {
  const struct {
    const char* name;
    Json args;
    std::function<void(sim::SimulatedMouse&)> setup;
  } cases[] = {
      {"function read",
       {{"macroId", 7}},
       [](sim::SimulatedMouse& m) {
         // 64 * 1024 bytes would take 1024 chunk reads, far more than the eight after which the
         // stop comes.
         m.state().macros[7] = {Bytes(64 * 1024, 0x11), {}};
       }},
      {"busy device",
       {{"macroId", 1}},
       [](sim::SimulatedMouse& m) {
         // Fourteen busy replies outlast the eight reads, so the stop is what ends the polling and
         // not an answer from the device.
         m.inject({kReadSize, sim::Fault::Kind::kStatus, 0x01, 14});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedSetup setup;
    c.setup(*setup.mouse);
    std::stop_source stop;
    setup.clock.on_sleep = [&] {
      // The transport sleeps once before each read, so the eighth sleep belongs to the eighth
      // read. Testing for equality is enough, because a stop request stays in force once made.
      if (setup.clock.sleeps.size() == 8) stop.request_stop();
    };
    auto result = setup.call("get_macro_definition", c.args, stop.get_token());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Stopped: tavrik is closing");
    // The stop came during the eighth read's wait; nothing is read after it.
    EXPECT_EQ(setup.mouse->reads(), 8u);
  }
}

// ---- deleting and erasing ----

TEST(DeleteMacro, DeletesThenLists) {
  SimulatedSetup setup;
  auto result = setup.call("delete_macro", {{"macroId", 1}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, Json::array());
  // The list is empty after the delete, so its count is the only further exchange and no page is
  // read.
  EXPECT_EQ(setup.commands_sent(), (std::vector<uint16_t>{kDelete, kCount}));
  EXPECT_EQ(setup.mouse->requests()[0].args, (Bytes{0, 1}));

  // The device itself refuses to delete an id it doesn't hold, and the command passes that on.
  // Writing to a free id has to put up with the same refusal from its first delete.
  auto missing = setup.call("delete_macro", {{"macroId", 1}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Device reported command failure");
}

TEST(ResetMacroFlash, FinishesAtTheThirdPollAfterTwoSleeps) {
  SimulatedSetup setup;
  // The first two polls find the erase still running and the third finds it done, so there are two
  // pauses and not three.
  setup.mouse->state().erase_polls_needed = 3;
  auto result = setup.call("reset_macro_flash");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, Json::array());
  EXPECT_EQ(setup.commands_sent(), (std::vector<uint16_t>{kErase, kPoll, kPoll, kPoll, kCount}));
  for (const auto& r : setup.mouse->requests()) {
    if (r.command == kErase || r.command == kPoll) {
      // Each poll repeats the six argument bytes of the start command.
      EXPECT_EQ(r.args, (Bytes{0, 0, 0, 2, 0, 0}));
    }
  }
  // The transport's 10 ms before each read; the first poll follows the start at once.
  EXPECT_EQ(setup.clock.sleeps, (std::vector<uint32_t>{10, 10, 500, 10, 500, 10, 10}));
}

TEST(ResetMacroFlash, GivesUpAfterTwentyPolls) {
  SimulatedSetup setup;
  // Far beyond the twenty polls allowed, so the erase can't finish in time.
  setup.mouse->state().erase_polls_needed = 1000;
  auto result = setup.call("reset_macro_flash");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Resetting macro flash took too long");
  EXPECT_EQ(requests_of(setup, kPoll).size(), 20u);
  // The twentieth poll is followed by a pause too, which makes 20 * 500 ms = 10 seconds on the
  // fake clock before the command gives up. The macro list isn't read after that.
  EXPECT_EQ(erase_sleeps(setup), 20u);
  EXPECT_TRUE(requests_of(setup, kCount).empty());
}

TEST(ResetMacroFlash, ExchangeFailuresEndTheErase) {
  for (uint16_t failing : {kErase, kPoll}) {
    SCOPED_TRACE(failing);
    SimulatedSetup setup;
    setup.mouse->inject({failing, sim::Fault::Kind::kStatus, 0x05, 1});
    auto result = setup.call("reset_flash");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Device does not support this command");
    // The failing command is the last one sent, so the erase isn't tried again and neither a list
    // nor a record is read after it.
    EXPECT_EQ(setup.commands_sent().back(), failing);
  }
}

TEST(ResetFlash, AnswersWithTheInformationRecord) {
  SimulatedSetup setup;
  setup.mouse->state().erase_polls_needed = 2;
  auto result = setup.call("reset_flash");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["macroCount"], 0);
  EXPECT_EQ((*result)["flashFree"], (*result)["flashTotal"]);
  EXPECT_EQ(erase_sleeps(setup), 1u);
  // The start and two polls are requests 0 to 2, so the storage read comes directly after the last
  // poll. The record then shows the flash as it is after the erase.
  EXPECT_EQ(setup.commands_sent()[3], kStorage);
}

TEST(MacroCommands, NeedAConnectedDevice) {
  testing::FakeClock clock;
  AppState state(testing::isolated_platform(clock));
  // The arguments are valid for each command, so the missing device is the only reason left to
  // fail.
  const std::pair<const char*, Json> calls[] = {
      {"list_macros", Json::object()},
      {"get_macro_definition", {{"macroId", 1}}},
      {"set_macro_definition", {{"macroId", 1}, {"definition", definition_json(1, "00")}}},
      {"delete_macro", {{"macroId", 1}}},
      {"reset_macro_flash", Json::object()},
      {"reset_flash", Json::object()},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    auto result = command_table().dispatch(state, name, args);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No device is connected");
  }
  // 65536 is one more than a two-byte id can hold. The error names macroId although no device is
  // connected either, so arguments are checked before the connection.
  auto bad_id = command_table().dispatch(state, "delete_macro", {{"macroId", 65536}});
  ASSERT_FALSE(bad_id);
  EXPECT_NE(bad_id.error().find("macroId"), std::string::npos);
}
}  // namespace
}  // namespace tavrik
