// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cerrno>

#include "codecs/value_maps.h"
#include "test_support.h"

namespace tavrik {
namespace {

using sim::Fault;
using testing::SimulatedSetup;

// Checks one exchange with the mouse from the request bytes to the reply, the error text and the
// log. A test builds a SimulatedSetup, injects faults before the call that should meet them and
// sends with sr_with. It then compares the result with what the simulated mouse received, how
// often it was read, which sleeps the clock recorded and what was logged. Faults, requests and log
// entries stay in the setup between calls, so a test with several calls has to account for the
// earlier ones.
TEST(Transport, BuildsTheRequestReportWithChecksum) {
  SimulatedSetup setup;
  auto reply = setup.device().sr_with(0x0405, {0x00, 0x01, 0x90, 0x01, 0x90, 0x00, 0x00});
  ASSERT_TRUE(reply) << reply.error();

  std::array<uint8_t, 90> expected{};
  // Byte 5 is the argument count, bytes 6 and 7 are the command 0x0405, high byte first, and the
  // arguments start at byte 8.
  const uint8_t head[] = {0x00, 0x1F, 0x00, 0x00, 0x00, 0x07, 0x04, 0x05,
                          0x00, 0x01, 0x90, 0x01, 0x90, 0x00, 0x00};
  std::copy(std::begin(head), std::end(head), expected.begin());
  // The checksum XORs the bytes from the count on: 07 ^ 04 ^ 05 = 06, and the argument pairs 01,
  // 01 and 90, 90 cancel out. Byte 1 is not covered; including 1F would give 19.
  expected[88] = 0x06;
  ASSERT_EQ(setup.mouse->requests().size(), 1u);
  EXPECT_EQ(setup.mouse->requests()[0].report, expected);
}

TEST(Transport, EmptyArgumentsChecksumIsClassXorId) {
  SimulatedSetup setup;
  ASSERT_TRUE(setup.device().sr_with(0x0B8B, {}));
  const auto& report = setup.mouse->requests()[0].report;
  EXPECT_EQ(report[5], 0);
  // With a count of 0 and no arguments, only the two command bytes remain: 0B ^ 8B = 80.
  EXPECT_EQ(report[88], 0x0B ^ 0x8B);
}

TEST(Transport, ArgumentLimitIsEighty) {
  SimulatedSetup setup;
  // Eighty bytes fill positions 8 to 87, right up to the checksum at 88.
  std::vector<uint8_t> eighty(80, 0xAA);
  ASSERT_TRUE(setup.device().sr_with(0x0B05, eighty, 0));
  ASSERT_EQ(setup.mouse->requests().size(), 1u);
  EXPECT_EQ(setup.mouse->requests()[0].report[5], 80);
  EXPECT_EQ(setup.mouse->requests()[0].args, eighty);

  // Both records are emptied so that the checks below prove the refused call neither sent nor
  // logged anything.
  setup.mouse->clear_requests();
  ASSERT_TRUE(setup.state.debug_log()->clear());
  std::vector<uint8_t> too_many(81, 0);
  auto reply = setup.device().sr_with(0x0082, too_many, 0);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "Razer reports support at most 80 argument bytes");
  EXPECT_TRUE(setup.mouse->requests().empty());
  EXPECT_TRUE(setup.log().empty());
}

TEST(Transport, PollBudgetFollowsWaitPower) {
  struct Case {
    uint8_t wait_power;
    unsigned busy;
    bool succeeds;
  };
  // The budget is 15 reads for wait_power 0 and 30 for 1. Fourteen busy answers leave the 15th
  // read for the real reply; fifteen use up the budget.
  for (const Case c :
       {Case{0, 14, true}, Case{0, 15, false}, Case{1, 29, true}, Case{1, 30, false}}) {
    SCOPED_TRACE("wait_power=" + std::to_string(c.wait_power) + " busy=" + std::to_string(c.busy));
    SimulatedSetup setup;
    setup.mouse->inject({0x0082, Fault::Kind::kStatus, 0x01, c.busy});
    auto reply = setup.device().sr_with(0x0082, std::vector<uint8_t>(16, 0), c.wait_power);
    // A success needs one read beyond the busy ones. In the failing cases the busy count equals
    // the budget, so it is also the number of reads.
    const unsigned reads = c.succeeds ? c.busy + 1 : c.busy;
    EXPECT_EQ(setup.mouse->reads(), reads);
    // Sleeps of 10 ms times the attempt number before each read.
    std::vector<uint32_t> sleeps;
    for (unsigned n = 1; n <= reads; ++n) sleeps.push_back(10 * n);
    EXPECT_EQ(setup.clock.sleeps, sleeps);
    if (c.succeeds) {
      ASSERT_TRUE(reply) << reply.error();
      EXPECT_EQ((*reply)[0], 'P');
    } else {
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error(), "Timed out waiting for device response");
      EXPECT_EQ(setup.log().back().message, "cmd=0x0082 timed out waiting for response");
    }
  }
}

TEST(Transport, TotalSleepOfAGivenUpExchange) {
  // The sleeps add up to 10 * (1 + ... + 15) = 1200 ms and 10 * (1 + ... + 30) = 4650 ms.
  for (auto [wait_power, total] : {std::pair{0, 1200u}, std::pair{1, 4650u}}) {
    SimulatedSetup setup;
    // A hundred busy answers outlast both budgets.
    setup.mouse->inject({0x0082, Fault::Kind::kStatus, 0x01, 100});
    EXPECT_FALSE(setup.device().sr_with(0x0082, {}, static_cast<uint8_t>(wait_power)));
    EXPECT_EQ(setup.clock.total_sleep_ms(), total);
  }
}

TEST(Transport, StatusesAndTheirMessages) {
  struct Case {
    int status;
    const char* error;
    const char* level;
    const char* log;
  };
  const Case cases[] = {
      {0x03, "Device reported command failure", "error", "cmd=0x0081 failure status"},
      {0x04, "Device reported command timeout", "error", "cmd=0x0081 timeout status"},
      {0x05, "Device does not support this command", "warn", "cmd=0x0081 unsupported"},
      {0x00, "Device returned unexpected status 0", "error", "cmd=0x0081 unexpected status 0"},
      {0x06, "Device returned unexpected status 6", "error", "cmd=0x0081 unexpected status 6"},
      {0xFF, "Device returned unexpected status 255", "error", "cmd=0x0081 unexpected status 255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    SimulatedSetup setup;
    // The fault hits one read only, so a transport that polled again would get a good reply and
    // the expected failure would not appear.
    setup.mouse->inject({0x0081, Fault::Kind::kStatus, c.status, 1});
    auto reply = setup.device().sr_with(0x0081, {0, 0, 0, 0});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), c.error);
    const auto log = setup.log();
    // One line for the request, one for the reply, and the outcome last.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].level, c.level);
    EXPECT_EQ(log[2].message, c.log);
  }
}

TEST(Transport, ReplyToAnotherCommandIsCheckedBeforeStatus) {
  // Busy and success replies naming another command both end the exchange at once.
  for (int status : {0x01, 0x02}) {
    SimulatedSetup setup;
    setup.mouse->inject({0x0082, Fault::Kind::kReplyCommand, 0x0083, 1});
    // This makes the single reply both busy and foreign. If the status were checked first, the
    // busy answer would cause another read and the count below would be 2. Status 0x02 needs no
    // fault, being the normal answer.
    if (status == 0x01) setup.mouse->inject({0x0082, Fault::Kind::kStatus, 0x01, 1});
    auto reply = setup.device().sr_with(0x0082, {});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(),
              "Device replied to a different command; close other software using it");
    EXPECT_EQ(setup.mouse->reads(), 1u);
    EXPECT_EQ(setup.log().back().level, "warn");
    EXPECT_EQ(setup.log().back().message, "cmd=0x0082 got different reply command=0x0083");
  }
}

TEST(Transport, IoctlErrorsUseTheSystemText) {
  SimulatedSetup setup;
  setup.mouse->inject({0x0082, Fault::Kind::kErrnoOnSend, EPIPE, 1});
  auto reply = setup.device().sr_with(0x0082, {});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "Failed to send feature report: Broken pipe (os error 32)");
  EXPECT_EQ(setup.log().back().message,
            "send cmd=0x0082 failed: Failed to send feature report: Broken pipe (os error 32)");
  // A failed send ends the exchange before the first read.
  EXPECT_EQ(setup.mouse->reads(), 0u);

  // The send fault had a count of 1 and is used up, so this request goes out and fails at the read
  // instead.
  setup.mouse->inject({0x0082, Fault::Kind::kErrnoOnRead, EIO, 1});
  reply = setup.device().sr_with(0x0082, {});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "Failed to read feature report: Input/output error (os error 5)");
  EXPECT_EQ(
      setup.log().back().message,
      "recv cmd=0x0082 failed: Failed to read feature report: Input/output error (os error 5)");
}

TEST(Transport, LogsOneLinePerReportAndOutcome) {
  SimulatedSetup setup;
  setup.mouse->inject({0x0084, Fault::Kind::kStatus, 0x01, 2});
  auto reply = setup.device().sr_with(0x0084, {0, 0});
  ASSERT_TRUE(reply);
  const auto log = setup.log();
  // One request line, three replies (two busy, one final) and the completion line.
  ASSERT_EQ(log.size(), 5u);
  const auto& request = setup.mouse->requests()[0].report;
  EXPECT_EQ(log[0].level, "tx");
  EXPECT_EQ(log[0].message, "cmd=0x0084 wait_power=0 report=" + bytes_to_hex_compact(request));
  // The 90 report bytes are logged in full, as 180 hex digits.
  EXPECT_EQ(log[0].message.size(), std::string("cmd=0x0084 wait_power=0 report=").size() + 180);
  // The request holds index 0, so a reply's attempt number is also its index in the log.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    EXPECT_EQ(log[attempt].level, "rx");
    const std::string prefix = "cmd=0x0084 attempt=" + std::to_string(attempt) +
                               " report=" + (attempt < 3 ? "01" : "02") + "1f";
    EXPECT_EQ(log[attempt].message.substr(0, prefix.size()), prefix);
  }
  EXPECT_EQ(log[4].level, "info");
  EXPECT_EQ(log[4].message, "cmd=0x0084 completed");
  // The request is stamped before the first sleep, and the three attempts then sleep 10 + 20 + 30
  // = 60 ms.
  EXPECT_EQ(log[0].timestampMs, setup.clock.now_ms - 60);
}

}  // namespace
}  // namespace tavrik
