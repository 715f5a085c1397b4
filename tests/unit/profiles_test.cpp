// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <numeric>

#include "backend/device_parts/profiles.h"
#include "codecs/value_maps.h"
#include "test_support.h"

namespace tavrik {
namespace {

using sim::Fault;
using testing::SimulatedSetup;

using testing::hex;

// Since 7 * 256 is a multiple of 256, i * 7 alone would repeat every 256 bytes and hide a chunk
// stored 256 bytes off. Adding i / 256 shifts each page: byte 0 is 0, while byte 256 is 1.
std::vector<uint8_t> counting_block(size_t size) {
  std::vector<uint8_t> block(size);
  for (size_t i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return block;
}

TEST(Profiles, CreateAndDeleteSendOneReportAndAnswerForTheProfileShownAfterwards) {
  struct Case {
    const char* command;
    Json args;
    uint16_t code;
    // The slot is the number behind the name: "direct" is 0, "red" 2, "green" 3, "blue" 4 and
    // "cyan" 5. Both "default" and "white" stand for slot 1, which is why deleting "default" takes
    // "white" out of the list.
    uint8_t slot;
    std::vector<std::string> profiles;  // the list in the answer
    const char* shown;
  };
  // The simulated mouse starts with "white", "red" and "green" stored.
  const Case cases[] = {
      {"create_profile",
       {{"profile", "blue"}, {"currentProfile", "direct"}},
       0x0502,
       4,
       {"direct", "white", "red", "green", "blue"},
       "direct"},
      {"create_profile",
       {{"profile", "cyan"}, {"currentProfile", "default"}},
       0x0502,
       5,
       {"direct", "white", "red", "green", "cyan"},
       "default"},
      {"delete_profile",
       {{"profile", "green"}, {"nextProfile", "white"}},
       0x0503,
       3,
       {"direct", "white", "red"},
       "white"},
      {"delete_profile",
       {{"profile", "default"}, {"nextProfile", "red"}},
       0x0503,
       1,
       {"direct", "red", "green"},
       "red"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    // A fresh mouse per case brings back the three stored profiles. With a shared one, each
    // expected list would depend on the cases before it.
    SimulatedSetup setup;
    auto answer = setup.call(c.command, c.args);
    ASSERT_TRUE(answer) << answer.error();
    const auto& requests = setup.mouse->requests();
    ASSERT_EQ(requests.size(), 11u);  // the change, then the snapshot
    EXPECT_EQ(requests[0].command, c.code);
    // The report carries the slot and nothing else. The profile to show afterwards is not sent
    // with it.
    EXPECT_EQ(requests[0].args, std::vector<uint8_t>{c.slot});
    EXPECT_EQ(answer->at("profiles"), Json(c.profiles));
    // The answer repeats the name as the caller gave it, so "default" stays "default" although the
    // list calls the same slot "white".
    EXPECT_EQ(answer->at("basic")["profile"], c.shown);
  }
}

TEST(Profiles, CreateRedShowsItInTheProfileList) {
  SimulatedSetup setup;
  // "red" is stored on a fresh mouse, so the list is cut down to slot 1 first. Otherwise finding
  // "red" in the answer would prove nothing.
  setup.mouse->state().stored_profiles = {1};
  auto answer = setup.call("create_profile", {{"profile", "red"}, {"currentProfile", "direct"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(setup.mouse->requests()[0].args, hex("02"));
  EXPECT_EQ(answer->at("profiles"), Json({"direct", "white", "red"}));
}

TEST(Profiles, UnknownProfileFailsBeforeTheLockEvenWithoutDevice) {
  for (const char* command : {"create_profile", "delete_profile"}) {
    SCOPED_TRACE(command);
    // The two commands take the profile to show under different keys. Giving both lets one set of
    // arguments serve either command.
    const Json args{{"profile", "Cyan"}, {"currentProfile", "direct"}, {"nextProfile", "direct"}};
    // The same text is expected with and without a device, because the name is checked before a
    // device is looked for.
    testing::expect_refused_before_sending(command, args, "Unsupported profile 'Cyan'",
                                           "Unsupported profile 'Cyan'");

    testing::FakeClock clock;
    AppState unconnected(testing::isolated_platform(clock));
    const Json good{{"profile", "cyan"}, {"currentProfile", "direct"}, {"nextProfile", "direct"}};
    // With a valid name the missing device is what gets reported, so the refusal above really came
    // from the earlier check of the name.
    EXPECT_EQ(command_table().dispatch(unconnected, command, good).error(),
              "No device is connected");
  }
}

// The name shown afterwards is only looked up by the snapshot, after the slot changed.
TEST(Profiles, UnknownProfileToShowFailsAfterTheChange) {
  SimulatedSetup setup;
  auto answer = setup.call("create_profile", {{"profile", "blue"}, {"currentProfile", "Blue"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Unsupported profile 'Blue'");
  // The snapshot fails on the name before it sends anything, so the change is the only report.
  EXPECT_EQ(setup.commands_sent(), std::vector<uint16_t>{0x0502});
  // Slot 4 stays stored although the command returned an error. A caller must not take the error
  // to mean that nothing changed.
  EXPECT_EQ(setup.mouse->state().stored_profiles, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(Profiles, DeviceAnswerIsPassedOnAndNoSnapshotFollowsAFailure) {
  SimulatedSetup setup;
  // The simulated mouse refuses to delete the "direct" slot.
  auto answer = setup.call("delete_profile", {{"profile", "direct"}, {"nextProfile", "direct"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Device reported command failure");
  // One request in total: a snapshot after the refusal would have added ten more.
  ASSERT_EQ(setup.mouse->requests().size(), 1u);
  EXPECT_EQ(setup.mouse->requests()[0].command, 0x0503);
  EXPECT_EQ(setup.mouse->requests()[0].args, hex("00"));
}

// ---- Profile information block -------------------------------------------------------

TEST(ProfileInfo, BlocksAreWrittenInChunksOf64WithOffsetAndTotal) {
  struct Case {
    size_t size;
    size_t chunks;
    size_t last_data;
  };
  // The sizes sit on the edges of a chunk. 64 and 128 must not produce an empty last chunk, and 65
  // needs a second one for a single byte. 65535 is the largest size a 16-bit total can hold: 1023
  // full chunks cover 65472 bytes, which leaves 63 for the last.
  const Case cases[] = {{1, 1, 1}, {64, 1, 64}, {65, 2, 1}, {128, 2, 64}, {65535, 1024, 63}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    SimulatedSetup setup;
    const auto block = counting_block(c.size);
    auto status = write_profile_info(setup.device(), "blue", block);
    ASSERT_TRUE(status) << status.error();

    const auto& requests = setup.mouse->requests();
    ASSERT_EQ(requests.size(), c.chunks);
    for (size_t i = 0; i < c.chunks; ++i) {
      const auto& args = requests[i].args;
      const size_t offset = i * 64;
      const size_t data = i + 1 == c.chunks ? c.last_data : 64;
      ASSERT_EQ(requests[i].command, 0x0508);
      // Five header bytes come before the data: the slot, the offset in two bytes and the total
      // size in two bytes, high byte first. The last report is cut to the data it has and is not
      // padded to 64.
      ASSERT_EQ(args.size(), 5 + data);
      EXPECT_EQ(args[0], 4);
      EXPECT_EQ(args[1] << 8 | args[2], offset);
      // The total is repeated in every chunk and is the size of the whole block, not of what is
      // left.
      EXPECT_EQ(args[3] << 8 | args[4], c.size);
      EXPECT_TRUE(std::equal(args.begin() + 5, args.end(), block.begin() + offset));
    }
    // The device keeps the whole block.
    EXPECT_EQ(setup.mouse->state().profiles[4].info_block, block);
    for (const auto& entry : setup.log()) {
      // The log also holds entries of other levels, and the wait_power=1 mark is expected on the
      // sent reports.
      if (entry.level == "tx") {
        EXPECT_NE(entry.message.find("wait_power=1"), std::string::npos);
      }
    }
  }
}

TEST(ProfileInfo, ExactLayoutOfA65ByteBlock) {
  SimulatedSetup setup;
  std::vector<uint8_t> block(65, 0xAA);
  block[64] = 0x5C;
  ASSERT_TRUE(write_profile_info(setup.device(), "default", block));
  const auto& requests = setup.mouse->requests();
  ASSERT_EQ(requests.size(), 2u);
  // Five header bytes and a full chunk of 64 make 69.
  EXPECT_EQ(requests[0].args.size(), 69u);
  EXPECT_EQ(std::vector<uint8_t>(requests[0].args.begin(), requests[0].args.begin() + 5),
            hex("01 0000 0041"));
  // The second report is slot 1, offset 0x0040 (64), total 0x0041 (65) and the one remaining byte.
  EXPECT_EQ(requests[1].args, hex("01 0040 0041 5c"));

  // What the bundle export reads back with 0x0588 is the block as written.
  std::vector<uint8_t> read;
  // The offset goes out in the request, high byte first. The loop has no condition of its own
  // because the total is known only once the first reply is in.
  for (uint16_t offset = 0;;) {
    auto r = setup.device().sr_with(
        0x0588, {1, static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset), 0, 0}, 1);
    ASSERT_TRUE(r) << r.error();
    const uint16_t total = static_cast<uint16_t>((*r)[1] << 8 | (*r)[2]);
    // Bytes 1 and 2 of the reply hold the total and the data starts at byte 3. For 65 bytes the
    // first pass takes 64 and the second takes min(65 - 64, 64) = 1, after which the offset
    // reaches the total and the loop ends.
    const size_t n = std::min<size_t>(total - offset, 64);
    read.insert(read.end(), r->begin() + 3, r->begin() + 3 + static_cast<ptrdiff_t>(n));
    offset = static_cast<uint16_t>(offset + n);
    if (offset >= total) break;
  }
  EXPECT_EQ(read, block);
}

TEST(ProfileInfo, EmptyTooLargeAndUnknownProfileSendNothing) {
  SimulatedSetup setup;
  // An empty block is a success that writes nothing, so this call cannot be used to clear a stored
  // block.
  EXPECT_TRUE(write_profile_info(setup.device(), "red", {}));

  // 65536 is one more than the two-byte total field can express.
  const auto too_large = counting_block(65536);
  auto status = write_profile_info(setup.device(), "red", too_large);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Profile info is too large to write");

  status = write_profile_info(setup.device(), "Red", counting_block(3));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Unsupported profile 'Red'");

  // The requests and the log are checked once for the three calls above, so neither the empty
  // block nor the two refusals left a trace.
  EXPECT_TRUE(setup.mouse->requests().empty());
  EXPECT_TRUE(setup.log().empty());
}

TEST(ProfileInfo, AFailingChunkEndsTheWriteAndEarlierChunksStay) {
  SimulatedSetup setup;
  // Faults for the same command are used in the order they were added, one request each. Status
  // 0x02 lets the first chunk through and status 0x03 fails the second.
  setup.mouse->inject({0x0508, Fault::Kind::kStatus, 0x02, 1});
  setup.mouse->inject({0x0508, Fault::Kind::kStatus, 0x03, 1});
  // 200 bytes would take four chunks, so two requests show that the write stopped at the failure
  // without a retry.
  const auto block = counting_block(200);
  auto status = write_profile_info(setup.device(), "green", block);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Device reported command failure");
  EXPECT_EQ(setup.mouse->requests().size(), 2u);
  const auto& stored = setup.mouse->state().profiles[3].info_block;
  // The first chunk already announces the total, and the simulated mouse sizes its block from
  // that. The stored block therefore has its full length while the part not yet received is zero.
  ASSERT_EQ(stored.size(), 200u);
  EXPECT_TRUE(std::equal(block.begin(), block.begin() + 64, stored.begin()));
  // The pattern byte at 64 is 448 cut down to 192, so a zero here can't be mistaken for written
  // data.
  EXPECT_EQ(stored[64], 0);  // the refused chunk was not applied
}

}  // namespace
}  // namespace tavrik
