// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/bridge_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrik::app {
namespace {

// Each row is one raw message with either the call it must parse into or the exact error text. A
// failed ASSERT leaves the whole test, so later rows are not reached after one.
TEST(BridgeProtocol, ParsesCallsAndRejectsMalformedMessages) {
  struct Case {
    std::string message;
    const char* command;  // null: rejected with `error`
    // Null means the arguments are not compared, as in the deep nesting rows, where only
    // acceptance matters.
    const char* args;
    const char* error;
  };
  // Arguments nested `depth` levels deep, counting the message object itself.
  const auto nested = [](size_t depth) {
    // The message object and the "args" object are the first two levels, hence depth - 2 brackets:
    // nested(64) holds 62 arrays and is the deepest message accepted, nested(65) holds 63 and is
    // refused. The depth must be at least 2, or the unsigned subtraction wraps.
    return R"({"command":"x","args":{"a":)" + std::string(depth - 2, '[') +
           std::string(depth - 2, ']') + "}}";
  };
  for (const Case& c : {
           Case{R"({"command":"connect_device","args":{"path":"/dev/hidraw3"}})", "connect_device",
                R"({"path":"/dev/hidraw3"})", nullptr},
           Case{R"({"command":"get_info_state"})", "get_info_state", "{}", nullptr},
           Case{R"({"command":"get_info_state","args":null})", "get_info_state", "{}", nullptr},
           Case{"not json", nullptr, nullptr, "Malformed command message"},
           Case{"[1,2]", nullptr, nullptr, "Malformed command message"},
           Case{R"({"args":{}})", nullptr, nullptr, "Malformed command message: no command name"},
           Case{R"({"command":7})", nullptr, nullptr, "Malformed command message: no command name"},
           Case{R"({"command":"x","args":[1]})", nullptr, nullptr,
                "Malformed command message: arguments are not an object"},
           // Nesting that would overflow the stack, and a NUL that would cut the text short,
           // are refused before anything is built.
           Case{nested(50000), nullptr, nullptr,
                "Malformed command message: it nests deeper than 64 levels"},
           Case{nested(65), nullptr, nullptr,
                "Malformed command message: it nests deeper than 64 levels"},
           Case{nested(64), "x", nullptr, nullptr},
           // Brackets inside strings are text, not nesting.
           Case{R"({"command":"x","args":{"a":")" + std::string(100, '[') + R"("}})", "x", nullptr,
                nullptr},
           Case{std::string(R"({"command":"get_info_state"})") + '\0' + "garbage", nullptr, nullptr,
                "Malformed command message: it contains a NUL character"},
       }) {
    // Cut to 80 characters because the deepest message is about 100,000 characters long and would
    // flood a failure report.
    SCOPED_TRACE(c.message.substr(0, 80));
    auto call = parse_call(c.message);
    if (c.command) {
      ASSERT_TRUE(call) << call.error();
      EXPECT_EQ(call->command, c.command);
      if (c.args) {
        // Compared as parsed JSON, so spacing in the expected text does not matter. Absent and
        // null arguments both have to arrive as an empty object.
        EXPECT_EQ(call->args, Json::parse(c.args));
      }
    } else {
      ASSERT_FALSE(call);
      EXPECT_EQ(call.error(), c.error);
    }
  }
}

TEST(BridgeProtocol, RepliesCarryTheValueOrTheErrorTextUnchanged) {
  // The comparison is on the text, so it also fixes the key order: "b" stays ahead of "a", as
  // inserted.
  EXPECT_EQ(encode_reply(Result<Json>(Json{{"b", 1}, {"a", 2}})), R"({"value":{"b":1,"a":2}})");
  // A null result is still a success and keeps its "value" key, which is how the page can tell it
  // from an error.
  EXPECT_EQ(encode_reply(Result<Json>(Json(nullptr))), R"({"value":null})");
  EXPECT_EQ(encode_reply(Result<Json>(fail("No device is connected"))),
            R"({"error":"No device is connected"})");
  // An error that itself looks like JSON stays a plain string.
  EXPECT_EQ(encode_reply(Result<Json>(fail(R"({"value":1} "quoted")"))),
            R"({"error":"{\"value\":1} \"quoted\""})");
}

TEST(BridgeProtocol, BridgeScriptUsesTheNamedHandler) {
  auto script = bridge_script("tavrik");
  EXPECT_NE(script.find(R"(handlers["tavrik"])"), std::string::npos);
  // No placeholder may be left once the handler's name has been filled in.
  EXPECT_EQ(script.find("@HANDLER@"), std::string::npos);
  EXPECT_NE(script.find("__TAVRIK__"), std::string::npos);
}

// Device text (a serial, a product name) reaches the page as data inside one string
// literal, whatever it holds.
TEST(BridgeProtocol, AnEventIsDeliveredAsOneStringLiteral) {
  // The serial holds a quote and parenthesis that would end the call, a closing script tag, and
  // U+2028, a line separator that older JavaScript does not allow inside a string literal.
  const Json event = {{"event", "added"},
                      {"serial", "\"); window.__ran = 1; (\"</script>\u2028"},
                      {"nodes", {"/dev/hidraw0"}}};
  const std::string script = event_delivery_script(event);
  const std::string head = "window.__TAVRIK_EVENTS__ && window.__TAVRIK_EVENTS__.deliver(";
  // The slice below relies on this exact head and on the two closing characters, so the test stops
  // here if either differs.
  ASSERT_EQ(script.substr(0, head.size()), head);
  ASSERT_EQ(script.substr(script.size() - 2), ");");
  // What lies between the head and ");" must be a single JSON value. Had the serial ended the
  // literal early, the rest would be trailing text and the parse would throw.
  const Json literal = Json::parse(script.substr(head.size(), script.size() - head.size() - 2));
  ASSERT_TRUE(literal.is_string());
  // The event is encoded twice: the first parse undoes the string literal, this one reads the
  // event's own JSON.
  EXPECT_EQ(Json::parse(literal.get<std::string>()), event);
  EXPECT_NE(events_bridge_script().find("__TAVRIK_EVENTS__"), std::string::npos);
}

// Font names come from the system's font files: they too reach the page as data.
TEST(BridgeProtocol, TheInstalledFontsAreOneStringLiteral) {
  const std::vector<std::string> families = {"DejaVu Sans", "\")); window.__ran = 1; ((\"",
                                             "Noto \u2028 Sans", "invalid \xff UTF-8"};
  const std::string script = installed_fonts_script(families);
  const std::string head = "JSON.parse(";
  const size_t start = script.find(head);
  ASSERT_NE(start, std::string::npos);
  // The end is found by the script's exact layout, line break and indentation included, so
  // reformatting the script means changing this text too. The second font name also contains "))",
  // but a semicolon follows it there, so the search passes over it.
  const size_t end = script.find(")),\n    writable", start);
  ASSERT_NE(end, std::string::npos);
  const Json literal = Json::parse(script.substr(start + head.size(), end - start - head.size()));
  ASSERT_TRUE(literal.is_string());
  const Json names = Json::parse(literal.get<std::string>());
  // Checked before the names are read by index.
  ASSERT_EQ(names.size(), 4U);
  EXPECT_EQ(names[1], families[1]);
  EXPECT_EQ(names[2], families[2]);
  // JSON text must be valid UTF-8, so the stray byte is replaced by U+FFFD and the rest of the
  // name survives.
  EXPECT_EQ(names[3], "invalid \ufffd UTF-8");
  EXPECT_NE(script.find("__TAVRIK_FONTS__"), std::string::npos);
}

}  // namespace
}  // namespace tavrik::app
