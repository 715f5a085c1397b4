// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated mouse keeps what is written to it and gives it back through the matching
// read commands.
#include <gtest/gtest.h>

#include <numeric>

#include "codecs/wire.h"
#include "test_support.h"

namespace tavrik {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(SimulatedMouse, ProfileInformationReadsBackWhatWasWritten) {
  testing::SimulatedSetup setup;
  Bytes block(70);
  std::iota(block.begin(), block.end(), uint8_t{1});
  // Two chunks for profile 2: offsets 0 and 64, total length 70 in both.
  for (size_t offset : {0, 64}) {
    const size_t n = std::min<size_t>(64, block.size() - offset);
    Bytes args{2, 0, uint8_t(offset), 0, 70};
    args.insert(args.end(), block.begin() + offset, block.begin() + offset + n);
    ASSERT_TRUE(setup.device().sr_with(0x0508, args, 1));
  }
  Bytes read;
  for (size_t offset : {0, 64}) {
    Bytes args(69, 0);
    args[0] = 2;
    args[2] = uint8_t(offset);
    auto reply = setup.device().sr_with(0x0588, args, 1);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(be16(*reply, 1), 70);
    const size_t n = std::min<size_t>(64, 70 - offset);
    read.insert(read.end(), reply->begin() + 3, reply->begin() + 3 + n);
  }
  EXPECT_EQ(read, block);
  EXPECT_TRUE(setup.mouse->state().profiles[3].info_block.empty());
}

TEST(SimulatedMouse, ButtonRecordsKeepAnyClassAndLength) {
  testing::SimulatedSetup setup;
  ASSERT_TRUE(setup.device().sr_with(0x020C, {4, 0x6A, 1, 0x42, 9, 1, 2, 3, 4, 5}));
  auto reply = setup.device().sr_with(0x028C, {4, 0x6A, 1, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(Bytes(reply->begin(), reply->begin() + 10),
            (Bytes{4, 0x6A, 1, 0x42, 9, 1, 2, 3, 4, 5}));
  // Other layers and profiles are untouched; an unknown button id is refused.
  auto other = setup.device().sr_with(0x028C, {4, 0x6A, 0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(other);
  EXPECT_NE((*other)[3], 0x42);
  EXPECT_EQ(setup.device().sr_with(0x028C, {4, 0x07, 0, 0, 0, 0, 0, 0, 0, 0}).error(),
            "Device reported command failure");
}

// As a mouse writing its flash now and then does: every Nth exchange answers busy once,
// then answers as it would have; the host polls once more and gets the same result.
TEST(SimulatedMouse, AnswersBusyOnceEveryNthExchange) {
  testing::SimulatedSetup plain, busy;
  busy.mouse->set_busy_every(3);
  auto expected = plain.call("refresh_device_state", {{"profile", "red"}});
  auto answered = busy.call("refresh_device_state", {{"profile", "red"}});
  ASSERT_TRUE(expected && answered);
  EXPECT_EQ(*answered, *expected);
  std::vector<int> reads;  // per exchange
  for (const auto& entry : busy.log()) {
    if (entry.level == "tx") reads.push_back(0);
    if (entry.level == "rx") ++reads.back();
  }
  ASSERT_GE(reads.size(), 6u);
  for (size_t i = 0; i < reads.size(); ++i) EXPECT_EQ(reads[i], (i + 1) % 3 == 0 ? 2 : 1) << i;
}

}  // namespace
}  // namespace tavrik
