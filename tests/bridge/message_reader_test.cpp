// The transport script's messages are read without the JSON reader building their envelope; the
// result must be the JSON reader's own, and every other text must take the JSON reader's way.
#include <gmock/gmock.h>

#include "base/json_input.h"
#include "bridge/message_reader.h"

namespace velquor::bridge {
namespace {

// Joins the pieces in one fixed key order: cmd, both ids, options, payload, invoke key. The
// arguments go in unescaped and unchecked, so a caller can spell an invalid id or a broken payload
// and keep the rest of the envelope well formed.
std::string transport_text(std::string_view ids, std::string_view payload, std::string_view cmd = "plugin:app|version",
                           std::string_view blocked = "true") {
  return "{\"cmd\":\"" + std::string(cmd) + "\"," + std::string(ids) + ",\"options\":{\"customProtocolIpcBlocked\":" +
         std::string(blocked) + "},\"payload\":" + std::string(payload) + ",\"__SHELL_INVOKE_KEY__\":\"k3y+Z85!\"}";
}

// Arrays inside one another, `depth` levels: 2 gives [[]], 0 gives an empty text.
std::string nested(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "[";
  return text + std::string(depth, ']');
}

constexpr std::string_view ids = "\"callback\":7,\"error\":8";

// Each text goes through both readers and the results must be equal, so the fast reader also has
// to settle a repeated key, here "a" twice, as the JSON reader does. The ids 0 and 4294967295 are
// the two ends of the 32-bit unsigned range. A payload of maximum depth minus one is the deepest
// that fits, as the envelope object is itself a level.
TEST(MessageReader, TransportTextReadsAsTheJsonReaderReadsIt) {
  const std::string read[] = {
      transport_text(ids, "{}"),
      transport_text(ids, "{}", "plugin:app|version", "false"),
      transport_text("\"callback\":0,\"error\":4294967295", "{}"),
      transport_text(ids, "[1,\"a\",{\"b\":[]},null,-2.5e3]"),
      transport_text(ids, R"({"a":"}]\"{[\\","b":{"c":"\u00e9"}})"),
      transport_text(ids, "{\"a\":1,\"a\":2,\"b\":3}"),
      transport_text(ids, nested(base::json_input_max_depth - 1)),
  };
  for (const auto& text : read) {
    const auto fast = read_transport_message(text);
    const auto json = read_message_as_json(text);
    ASSERT_TRUE(fast.has_value()) << text;
    ASSERT_TRUE(json.has_value()) << text;
    EXPECT_EQ(*fast, *json) << text;
  }
  // Equality would also hold if both readers were wrong in the same way, so one message is
  // compared field by field with literal values.
  const auto message = read_transport_message(transport_text(ids, "{\"x\":[1]}", "plugin:app|version", "false"));
  EXPECT_EQ(message->cmd, "plugin:app|version");
  EXPECT_EQ(message->callback, 7u);
  EXPECT_EQ(message->error, 8u);
  EXPECT_EQ(message->payload, Json::parse("{\"x\":[1]}"));
  EXPECT_FALSE(message->custom_protocol_ipc_blocked);
  EXPECT_EQ(message->invoke_key, "k3y+Z85!");
}

TEST(MessageReader, AnyOtherTextTakesTheJsonReadersWay) {
  // substr(28) cuts everything up to and including the comma after cmd, so that text differs from
  // an accepted one by a single space. The payload with a NUL byte passes its length, 9, because a
  // constructor without it would stop at the NUL.
  const std::string declined[] = {
      transport_text("\"callback\":4294967296,\"error\":8", "{}"),  // not an id: the reader's type error
      transport_text("\"callback\":07,\"error\":8", "{}"),          // not JSON
      transport_text("\"callback\":-1,\"error\":8", "{}"),
      transport_text("\"callback\":1.0,\"error\":8", "{}"),
      transport_text(ids, "{}", "plugin:caf\xc3\xa9|x"),  // escapes and non-ASCII text: the reader decodes them
      transport_text(ids, "{}", "plugin:a\\u0041|x"),
      transport_text(ids, "{}", "plugin:a\xff|x"),
      transport_text(ids, "\"text\""),  // a payload that is no object or array
      transport_text(ids, "{\"a\":}"),
      transport_text(ids, "{\"a\":\"\xff\"}"),
      transport_text(ids, std::string("{\"a\":\"\0\"}", 9)),
      transport_text(ids, nested(base::json_input_max_depth)),
      transport_text(ids, "{}") + " ",
      transport_text(ids, "{}") + "{}",
      "{\"cmd\":\"plugin:app|version\", " + transport_text(ids, "{}").substr(28),
      "{\"cmd\":\"plugin:app|version\",\"callback\":7,\"error\":8,\"payload\":{},\"options\":"
      "{\"customProtocolIpcBlocked\":true},\"__SHELL_INVOKE_KEY__\":\"k\"}",
      "{\"cmd\":\"plugin:app|version\",\"callback\":7,\"error\":8,\"options\":{\"customProtocolIpcBlocked\":true,"
      "\"headers\":{\"a\":\"b\"}},\"payload\":{},\"__SHELL_INVOKE_KEY__\":\"k\"}",
      "[\"plugin:app|version\",7,8,{},null,\"k\"]",
      "",
  };
  for (const auto& text : declined) {
    EXPECT_FALSE(read_transport_message(text).has_value()) << text;
    // Declining is no verdict on the text: the one with a trailing space is still valid JSON, the
    // one with a trailing {} is not. read_message must end in the JSON reader's own value or its
    // own error.
    const auto both = read_message(text);
    const auto json = read_message_as_json(text);
    ASSERT_EQ(both.has_value(), json.has_value()) << text;
    if (both) EXPECT_EQ(*both, *json) << text;
    else EXPECT_EQ(both.error(), json.error()) << text;
  }
  EXPECT_THAT(read_message(transport_text(ids, nested(base::json_input_max_depth))).error(),
              ::testing::HasSubstr("nesting deeper than"));
}

}  // namespace
}  // namespace velquor::bridge
