// SPDX-License-Identifier: GPL-3.0-or-later
#include "replay/replay.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "backend/trace/trace.h"
#include "host_tree.h"
#include "simulator/sim_mouse.h"
#include "test_support.h"

namespace tavrik {
namespace {

namespace fs = std::filesystem;

// Every trace in tests/traces, whoever recorded it.
std::vector<std::string> recorded_traces() {
  // Called while gtest builds its list of tests, not inside one, so a folder that cannot be read
  // throws there. Directory order is unspecified; sorting keeps the order of the tests stable.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(TAVRIK_TRACES_DIR)) {
    if (entry.is_regular_file() && entry.path().extension() == ".jsonl") {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A missing file gives an empty string, not an error. An EditedTrace made from it has no lines,
// and its lookups throw.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A trace dropped into tests/traces is a test: every command is run again through the
// command table, every report sent must be the recorded one, every result the recorded.
class RecordedTrace : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordedTrace, ReplaysByteForByte) {
  auto trace = replay::read_trace_file(std::string(TAVRIK_TRACES_DIR) + "/" + GetParam());
  ASSERT_TRUE(trace) << trace.error();
  auto replayed = replay::replay_trace(*trace);
  ASSERT_TRUE(replayed) << GetParam() << ": " << replayed.error();
  // A trace that holds no command would otherwise pass without having checked anything.
  EXPECT_GT(replayed->commands, 0u);
}

INSTANTIATE_TEST_SUITE_P(Traces, RecordedTrace, ::testing::ValuesIn(recorded_traces()),
                         [](const auto& info) {
                           // Gtest takes only letters, digits and underscores in a test's name, so
                           // sim-00ab-writes.jsonl becomes sim_00ab_writes. Names must be unique:
                           // two files that differ only in the characters replaced here would
                           // clash.
                           std::string name = fs::path(info.param).stem().string();
                           for (char& c : name) {
                             // isalnum is undefined for negative values, which a plain char can
                             // hold; hence the cast.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// One recorded trace of the simulated mice, edited line by line.
struct EditedTrace {
  EditedTrace()
      : EditedTrace(read_text(std::string(TAVRIK_TRACES_DIR) + "/sim-00ab-writes.jsonl")) {}
  explicit EditedTrace(const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(parse_json_input(line).value());
  }
  // The `n`th line of `type` (from 0).
  Json& nth(std::string_view type, size_t n) {
    for (auto& line : lines) {
      // The count goes down only on lines of the type, because && skips the decrement on the
      // others. With n at 2, two matches are passed over and the third is returned. It is a
      // reference into lines, so edits change the trace itself, and it must not be used after a
      // line is inserted.
      if (line["type"] == type && n-- == 0) return line;
    }
    throw std::runtime_error("no such line");
  }
  // The line number (from 1) of the first line of `type`.
  size_t line_of(std::string_view type) const {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i]["type"] == type) return i + 1;
    }
    throw std::runtime_error("no such line");
  }
  // Gives the first command of that name; later ones of the same name are not reached.
  Json& command(std::string_view name) {
    for (auto& line : lines) {
      if (line["type"] == "command" && line["name"] == name) return line;
    }
    throw std::runtime_error("no such command");
  }
  // Writes one JSON value per line, each ended by a newline, so that the edited lines can go
  // through parse_trace again.
  std::string text() const {
    std::string out;
    for (const auto& line : lines) out += dump_json(line) + "\n";
    return out;
  }
  std::vector<Json> lines;
};

void set_hex_byte(Json& field, size_t offset, uint8_t value) {
  std::string hex = field.get<std::string>();
  // Two hex digits stand for a byte, so byte 12 is the digits at 24 and 25. Two are replaced by
  // two, which leaves the length of the report as it was.
  hex.replace(offset * 2, 2, hex_number(value, 2));
  field = hex;
}

// What tavrik sends or reads that the trace does not hold fails the replay, naming where.
TEST(Replay, FailsAtTheFirstDifferenceAndNamesIt) {
  struct Case {
    const char* what;
    std::function<void(EditedTrace&)> edit;
    std::vector<std::string> expected;  // in the message
  };
  // nth counts from 0 and the messages from 1, so the exchange edited at 40 is reported as 41.
  const Case cases[] = {
      {"one byte sent",
       [](EditedTrace& t) { set_hex_byte(t.nth("exchange", 40)["sent"], 12, 0x77); },
       {"exchange 41 ", "byte 12 sent 0x", "the trace holds 0x77"}},
      {"a command's result",
       [](EditedTrace& t) { t.command("set_dpi_xy")["ok"]["basic"]["dpiXy"][0] = 1001; },
       {"command ", " set_dpi_xy (line ",
        "at /basic/dpiXy/0: the trace holds 1001, the replay gives 1000"}},
      {"a recorded error",
       [](EditedTrace& t) {
         for (auto& line : t.lines) {
           // Successful calls of the same command have no error and stay as they are. Each failed
           // one is changed, as the loop does not stop at the first.
           if (line["type"] == "command" && line.contains("error") &&
               line["name"] == "set_polling_rate") {
             line["error"] = "Device reported command failure";
           }
         }
       },
       {"set_polling_rate", "the trace holds the error \"Device reported command failure\"",
        "the replay fails with \"Failed to read feature report: Input/output error (os error "
        "5)\""}},
      {"a reply less than tavrik reads",
       [](EditedTrace& t) {
         for (auto& line : t.lines) {
           if (line["type"] == "exchange" && line["replies"].size() == 2) {
             line["replies"].erase(1);
             // One edit is enough: the first exchange with two replies keeps only attempt 1, and
             // the replay fails when it wants the second.
             return;
           }
         }
       },
       {"tavrik reads attempt 2, the trace holds 1 reply"}},
      {"an exchange more than tavrik sends",
       [](EditedTrace& t) {
         Json& last = t.command("refresh_device_state");
         // A copy, so the recorded exchange stays unchanged. It takes the command's id to count as
         // that command's, and an n that is easy to find in the message.
         Json extra = t.nth("exchange", 0);
         extra["command"] = last["id"];
         extra["n"] = 9999;
         auto at = std::find(t.lines.begin(), t.lines.end(), last);
         // Inserting moves the lines behind it and may reallocate the list, so the reference last
         // is not valid after this. The extra exchange goes in front of its command's line.
         t.lines.insert(at, extra);
       },
       {"refresh_device_state", "tavrik is done, but the trace holds more for it",
        "exchange 9999"}},
  };
  // The unedited trace must survive the same way through text() and back. Otherwise a failure
  // below could come from the rewriting and not from the edit.
  EditedTrace original;
  {
    auto trace = replay::parse_trace(original.text());
    ASSERT_TRUE(trace) << trace.error();
    auto replayed = replay::replay_trace(*trace);
    ASSERT_TRUE(replayed) << replayed.error();
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EditedTrace edited;
    c.edit(edited);
    auto trace = replay::parse_trace(edited.text());
    // The edits keep the trace well-formed, so it still parses and the difference is found only by
    // the replay.
    ASSERT_TRUE(trace) << trace.error();
    auto replayed = replay::replay_trace(*trace);
    ASSERT_FALSE(replayed);
    // The pieces are looked for one by one, since the message also holds parts that are not fixed
    // here, such as line numbers.
    for (const auto& part : c.expected) {
      EXPECT_NE(replayed.error().find(part), std::string::npos) << replayed.error();
    }
  }
}

// A directory of the test's own, removed afterwards.
struct TempDir {
  TempDir() {
    std::string pattern = ::testing::TempDir() + "tavrik-replay-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~TempDir() { fs::remove_all(path); }
  bool empty() const { return fs::is_empty(path); }
  std::string path;
};

// A write pass recorded on another machine: its backup is not here. The replay writes its
// own, apart from the user's files, hands it to the restore that named the recorded one,
// removes it afterwards, and leaves out the setup checks, whose answers are the machine's.
TEST(Replay, TheSelfTestsBackupIsTheReplaysOwn) {
  TempDir recorded_home;
  testing::HostTree host;
  host.mouse("1-2", 0x00AB, {{0, "hidraw0"}, {3, "hidraw1"}}, "PM2237H10405678");
  std::string text;
  {
    testing::FakeClock clock;
    // Each opening of the node makes a new channel to this one mouse, so what one command writes
    // is still there for the next.
    auto mouse = std::make_shared<sim::SimulatedMouse>(0x00AB);
    const DeviceSummary summary = testing::sim_summary(0x00AB);
    Platform platform;
    platform.discover = [summary] {
      return Result<std::vector<DeviceSummary>>(std::vector<DeviceSummary>{summary});
    };
    platform.open_node = [mouse](const std::string&) -> Result<std::unique_ptr<ReportChannel>> {
      return std::unique_ptr<ReportChannel>(std::make_unique<sim::SimChannel>(mouse));
    };
    platform.clock = &clock;
    platform.state_dir = recorded_home.path;
    platform.host = host.paths();
    uint64_t us = 0;
    // The recorder keeps references to text and us, so both are declared before it. The counter
    // returns 1000, 2000, 3000 and so on, which keeps real time out of the recording.
    auto recorder = std::make_shared<TraceRecorder>(
        [&text](std::string_view line) {
          text += line;
          return true;
        },
        TraceOptions{"tavrik", "0.1.0", false, kTraceMaxBytes, [&us] { return us += 1000; },
                     "Linux 6.1.0-test", "2024-05-01T10:00:00Z"});
    AppState state(record_platform(platform, recorder));
    const auto& table = command_table();
    ASSERT_TRUE(table.dispatch(state, "connect_device", {{"path", summary.path}}));
    auto written = table.dispatch(state, "run_self_test", {{"write", true}});
    ASSERT_TRUE(written) << written.error();
    // The restore below must name this very path, since the replay has to connect the two commands
    // through it.
    const std::string backup = (*written)["backupPath"];
    ASSERT_EQ(fs::path(backup).parent_path(), fs::path(recorded_home.path));
    ASSERT_TRUE(table.dispatch(state, "restore_self_test_backup", {{"path", backup}}));
    ASSERT_TRUE(table.dispatch(state, "check_setup", Json::object()));
    recorder->finish();
  }
  // With the recorded backup gone, a replay that tried to restore from the recorded path would
  // find no file there.
  fs::remove_all(recorded_home.path);

  TempDir scratch;
  const char* was = std::getenv("TMPDIR");
  // Copied before the variable is changed, as setenv may invalidate the pointer getenv gave. From
  // then on that pointer only tells whether TMPDIR was set at all, so that an unset one is unset
  // again and not left empty.
  const std::string previous = was ? was : "";
  ::setenv("TMPDIR", scratch.path.c_str(), 1);
  auto trace = replay::parse_trace(text);
  ASSERT_TRUE(trace) << trace.error();
  auto replayed = replay::replay_trace(*trace);
  if (was) {
    ::setenv("TMPDIR", previous.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_TRUE(replayed) << replayed.error();
  // The three are connect_device, run_self_test and restore_self_test_backup; the one left out is
  // check_setup.
  EXPECT_EQ(replayed->commands, 3u);
  EXPECT_EQ(replayed->left_out, 1u);
  EXPECT_TRUE(scratch.empty()) << "the replay's backup is removed";
  // The replay must not have made the recorded folder again to put its backup there.
  EXPECT_FALSE(fs::exists(recorded_home.path));

  // The placeholder stands for the backup file only: a result that names none where the
  // recording wrote one still differs.
  EditedTrace edited(text);
  edited.command("run_self_test")["ok"]["backupPath"] = nullptr;
  auto changed = replay::parse_trace(edited.text());
  ASSERT_TRUE(changed);
  auto differs = replay::replay_trace(*changed);
  ASSERT_FALSE(differs);
  EXPECT_NE(differs.error().find("run_self_test"), std::string::npos) << differs.error();
}

TEST(Replay, RefusesWhatIsNotATrace) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "the trace is empty"},
      {"{\"type\":\"command\"}\n", "the first line is not a trace's header"},
      {"{\"type\":\"trace\",\"format\":99}\n", "the trace has format 99"},
      {"{\"type\":\"trace\",\"format\":1}\nnot json\n", "line 2 is not valid JSON"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    auto trace = replay::parse_trace(text);
    ASSERT_FALSE(trace);
    // Only a part of the message is compared, so it may say more than the text listed.
    EXPECT_NE(trace.error().find(error), std::string::npos) << trace.error();
  }
  // A header alone is a valid trace to read, but with nothing in it to run again the replay fails.
  auto empty = replay::parse_trace("{\"type\":\"trace\",\"format\":1}\n");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(replay::replay_trace(*empty));
}

// A trace whose fields are not what the recorder writes is refused as it is read, naming the
// line and the field, before a reader takes a number from text or a list that is not there;
// what only the reading of a report finds wrong fails the replay and the comparison alike.
TEST(Replay, RefusesAMalformedTraceNamingTheLineAndField) {
  struct Case {
    const char* type;  // the line edited: the first of this type
    std::function<void(Json&)> edit;
    std::string expected;  // after "line N: "
  };
  // The bounds are tried just outside or well beyond: 256 for a byte, 70000 and -1 for 16 bits,
  // 1e300 for a number no integer type holds. List items are named from 1, so an edit at index 0
  // is reported as item 1.
  const Case cases[] = {
      {"trace", [](Json& l) { l["format"] = "1"; }, "\"format\" must be a whole number"},
      {"trace", [](Json& l) { l["productId"] = 70000; },
       "\"productId\" must be a whole number from 0 to 65535"},
      {"discover", [](Json& l) { l["devices"][0]["productId"] = -1; },
       "\"devices\" item 1: \"productId\" must be a whole number from 0 to 65535"},
      {"discover", [](Json& l) { l["devices"] = "none"; }, "\"devices\" must be a list"},
      {"open", [](Json& l) { l["interface"] = 256; },
       "\"interface\" must be a whole number from 0 to 255"},
      {"open", [](Json& l) { l["error"] = 5; }, "\"error\" must be text"},
      {"exchange", [](Json& l) { l["code"] = 5; }, "\"code\" must be text"},
      {"exchange", [](Json& l) { l["n"] = "one"; }, "\"n\" must be a whole number"},
      {"exchange", [](Json& l) { l["n"] = 1e300; }, "\"n\" must be a whole number"},
      {"exchange", [](Json& l) { l.erase("replies"); }, "\"replies\" is missing"},
      {"exchange", [](Json& l) { l["replies"] = Json::object(); }, "\"replies\" must be a list"},
      {"exchange", [](Json& l) { l["replies"][0] = 5; }, "\"replies\" item 1: must be an object"},
      {"exchange", [](Json& l) { l["replies"][0]["errno"] = "EIO"; },
       "\"replies\" item 1: \"errno\" must be an error number from 1 to 4095"},
      {"exchange", [](Json& l) { l["errno"] = 0; }, "\"errno\" must be an error number"},
      {"exchange", [](Json& l) { l.erase("node"); }, "\"node\" is missing"},
      {"command", [](Json& l) { l["id"] = 1.5; }, "\"id\" must be a whole number"},
      {"command", [](Json& l) { l.erase("name"); }, "\"name\" is missing"},
      {"command", [](Json& l) { l["error"] = Json::array(); }, "\"error\" must be text"},
  };
  for (const auto& c : cases) {
    EditedTrace edited;
    // Looked up before the edit, and used both to reach the line and to build the expected
    // message.
    const size_t line = edited.line_of(c.type);
    c.edit(edited.lines[line - 1]);
    SCOPED_TRACE(dump_json(edited.lines[line - 1]));
    auto trace = replay::parse_trace(edited.text());
    ASSERT_FALSE(trace);
    // A find result of 0 means that the message begins with this text; what follows, such as a
    // range, is left open.
    EXPECT_EQ(trace.error().find("line " + std::to_string(line) + ": " + c.expected), 0u)
        << trace.error();
  }

  // Well-formed fields holding a report that is not one.
  const std::pair<std::function<void(Json&)>, std::string> reports[] = {
      {[](Json& l) { l["sent"] = "zz"; }, "\"sent\""},
      {[](Json& l) { l["sent"] = l["sent"].get<std::string>().substr(2); },
       "\"sent\" is not a 90-byte report"},
      {[](Json& l) { l["replies"][0]["got"] = "00"; }, "\"got\" is not a 90-byte report"},
      {[](Json& l) { l["replies"][0].erase("got"); }, "\"got\" is missing"},
  };
  // These edits pass parse_trace, which looks at the kind of each field and not at the report
  // within. Dropping two digits leaves 89 bytes of 90, and "00" is a single byte.
  for (const auto& [edit, expected] : reports) {
    EditedTrace edited;
    const size_t line = edited.line_of("exchange");
    edit(edited.lines[line - 1]);
    SCOPED_TRACE(dump_json(edited.lines[line - 1]));
    auto trace = replay::parse_trace(edited.text());
    ASSERT_TRUE(trace) << trace.error();
    // Searched for anywhere in the message, so the replay and the comparison may each put words of
    // their own in front.
    const std::string where = "line " + std::to_string(line) + ": " + expected;
    auto replayed = replay::replay_trace(*trace);
    ASSERT_FALSE(replayed);
    EXPECT_NE(replayed.error().find(where), std::string::npos) << replayed.error();
    auto compared = replay::compare_with_simulator(*trace);
    ASSERT_FALSE(compared);
    EXPECT_NE(compared.error().find(where), std::string::npos) << compared.error();
  }
}

// Every reply the simulated mice gave while they were recorded, they give again; a reply
// changed in the trace is listed with its exchange, offset and both values.
TEST(CompareTrace, ListsTheRepliesTheSimulatedMouseDoesNotGive) {
  for (const auto& name : recorded_traces()) {
    if (!name.starts_with("sim-")) continue;
    SCOPED_TRACE(name);
    auto trace = replay::read_trace_file(std::string(TAVRIK_TRACES_DIR) + "/" + name);
    ASSERT_TRUE(trace) << trace.error();
    auto comparison = replay::compare_with_simulator(*trace);
    ASSERT_TRUE(comparison) << comparison.error();
    EXPECT_GT(comparison->exchanges, 0u);
    // Reports each difference without stopping, so one run lists them for all the simulated
    // traces.
    for (const auto& d : comparison->differences) ADD_FAILURE() << replay::describe(d);
  }

  EditedTrace edited;
  // A reference, so the change below lands in the trace. Index 9 is the exchange reported as 10.
  Json& exchange = edited.nth("exchange", 9);
  Json& reply = exchange["replies"].back();
  const std::string got = reply["got"];
  // Byte 10 is the two digits at 20. The old value is kept, as the comparison must give it as the
  // simulated one.
  const uint8_t was = parse_hex_bytes(got.substr(20, 2)).value()[0];
  // Flipping one bit gives a different value whatever was there: 0x00 becomes 0x40, and 0x40
  // becomes 0x00.
  set_hex_byte(reply["got"], 10, static_cast<uint8_t>(was ^ 0x40));
  auto trace = replay::parse_trace(edited.text());
  ASSERT_TRUE(trace);
  auto comparison = replay::compare_with_simulator(*trace);
  ASSERT_TRUE(comparison) << comparison.error();
  // Exactly one: the edit must neither be missed nor make later exchanges differ as well.
  ASSERT_EQ(comparison->differences.size(), 1u);
  const auto& d = comparison->differences[0];
  EXPECT_EQ(d.exchange, 10u);
  // The trace holds the code as hexadecimal text, so it is read in base 16 before it is compared
  // with the number.
  EXPECT_EQ(d.command, std::stoul(exchange["code"].get<std::string>(), nullptr, 16));
  ASSERT_EQ(d.bytes.size(), 1u);
  EXPECT_EQ(d.bytes[0].offset, 10u);
  EXPECT_EQ(d.bytes[0].recorded, was ^ 0x40);
  EXPECT_EQ(d.bytes[0].simulated, was);
  EXPECT_NE(replay::describe(d).find("exchange 10 (line "), std::string::npos);
  EXPECT_NE(replay::describe(d).find("byte 10: trace 0x" + hex_number(was ^ 0x40, 2) +
                                     ", simulated 0x" + hex_number(was, 2)),
            std::string::npos)
      << replay::describe(d);
}

}  // namespace
}  // namespace tavrik
