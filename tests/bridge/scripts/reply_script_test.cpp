/*
 * Checks the exact text of the scripts that carry replies, channel messages and events into a
 * page. to_js_expression turns JSON text into the expression a reply embeds, either as it stands
 * or as a JSON.parse call, and reply_script puts the reply id beside it. Size limits and escaping
 * are compared byte for byte, since one unescaped quote would end a literal early.
 */
#include "bridge/scripts/reply_script.h"

#include <array>

#include <gtest/gtest.h>

#include "base/json.h"
#include "bridge/scripts/event_scripts.h"

namespace velquor::bridge {
namespace {

// JSON object text of exactly `size` bytes.
std::string object_of_size(std::size_t size) {
  std::string text = R"({"p":")";
  // The opening takes 6 bytes and the closing 2, so a size of 10240 gives 10232 x's. A size below
  // 8 would wrap the unsigned subtraction.
  text += std::string(size - text.size() - 2, 'x');
  text += "\"}";
  return text;
}

TEST(ToJsExpression, KeepsTextUpToTheThreshold) {
  // A text of exactly the threshold still counts as small; wrapping starts one byte later.
  const std::string text = object_of_size(json_parse_threshold);
  ASSERT_EQ(text.size(), 10240u);
  EXPECT_EQ(to_js_expression(text), text);
}

TEST(ToJsExpression, WrapsObjectsAndArraysAboveTheThreshold) {
  for (const std::string& text :
       {object_of_size(10241), "[" + std::string(10239, ' ') + "]"}) {
    ASSERT_EQ(text.size(), 10241u);
    EXPECT_EQ(to_js_expression(text), "JSON.parse('" + text + "')");
  }
}

TEST(ToJsExpression, KeepsLargeScalarsAsTheyAre) {
  // 20002 bytes and yet not wrapped: the form depends on the kind of value as well as on its size.
  const std::string text = "\"" + std::string(20000, 'x') + "\"";
  EXPECT_EQ(to_js_expression(text), text);
}

TEST(ToJsExpression, EscapesBackslashesQuotesAndLineBreaks) {
  std::string text = object_of_size(10241);
  // Eight characters replace eight x's, so the text stays at 10241 bytes and is still wrapped.
  // Escaping adds five: one each for the backslash, the two single quotes, the line feed and the
  // carriage return. The double quote needs nothing in a single-quoted literal.
  text.replace(6, 8, "a\\\"'b'\n\r");
  const std::string expected_body = text.substr(0, 6) + "a\\\\\"\\'b\\'\\n\\r" + text.substr(14);
  EXPECT_EQ(to_js_expression(text), "JSON.parse('" + expected_body + "')");
  // The 14 are the 12 characters of JSON.parse(' and the 2 of '), which gives 10246 + 14 = 10260.
  EXPECT_EQ(json_parse_form_size(text), expected_body.size() + 14);
}

TEST(ReplyScript, CallsRunReplyWithTheIdAndTheExpression) {
  EXPECT_EQ(reply_script(4294967295u, R"({"a":1})"),
            R"(window.__SHELL_INTERNALS__.runReply([4294967295, {"a":1}]))");
}

// The page's engine runs a reply without compiling it only when the script is a call on a path
// from the global object with a single JSON argument: every reply or channel script of a JSON
// value must keep that shape.
TEST(ReplyScript, RepliesOfJsonValuesAreOneCallWithOneJsonArgument) {
  constexpr std::string_view call = "window.__SHELL_INTERNALS__.runReply(";
  for (const std::string& script :
       {reply_script(7, to_js_expression(R"({"a":[1,"x"]})")), reply_script(7, "\"text\""),
        channel_message_script(7, R"({"a":1})", 3), channel_end_script(7, 4)}) {
    SCOPED_TRACE(script);
    // Must hold before the argument is cut out, as a script shorter than the call would make the
    // length below wrap around.
    ASSERT_TRUE(script.starts_with(call) && script.ends_with(")"));
    const std::string argument = script.substr(call.size(), script.size() - call.size() - 1);
    EXPECT_TRUE(Json::accept(argument));
  }
}

TEST(ChannelScripts, HaveTheMessageShapes) {
  const std::array<std::uint8_t, 3> bytes{0, 17, 255};
  EXPECT_EQ(array_buffer_expression(bytes), "new Uint8Array([0,17,255]).buffer");
  EXPECT_EQ(array_buffer_expression({}), "new Uint8Array([]).buffer");
  EXPECT_EQ(channel_message_script(17, "\"hi\"", 2),
            R"(window.__SHELL_INTERNALS__.runReply([17, {"message": "hi", "index": 2}]))");
  EXPECT_EQ(channel_end_script(17, 3), R"(window.__SHELL_INTERNALS__.runReply([17, {"end": true, "index": 3}]))");
  // 4000000000 does not fit a signed 32-bit integer, so the id has to stay unsigned all the way
  // into the quoted header value.
  const std::string fetch = channel_fetch_script(17, 4000000000u, 5);
  EXPECT_NE(fetch.find(R"(invoke("plugin:__SHELL_CHANNEL__|fetch", null)"), std::string::npos);
  EXPECT_NE(fetch.find(R"('Shell-Channel-Id': "4000000000")"), std::string::npos);
  EXPECT_NE(fetch.find("runCallback(17, {message: response, index: 5})"), std::string::npos);
  // A plain callback gets the response itself, while the channel form above wraps it with its
  // index.
  EXPECT_NE(callback_fetch_script(18, 1).find("runCallback(18, response)"), std::string::npos);
}

TEST(EventScripts, DeliveryQuotesTheNameAndKeepsThePayload) {
  // The ids keep the order given, 3 before 1.
  const std::array<std::uint32_t, 2> ids{3, 1};
  const std::string script = event_delivery_script("shell://move", R"({"x":-1,"y":2})", ids);
  EXPECT_NE(script.find(R"(deliver({ event: 'shell://move', payload: {"x":-1,"y":2} }, [3,1]))"),
            std::string::npos);
  EXPECT_NE(event_delivery_script("e", "null", {}).find("[])"), std::string::npos);
  // A name that skipped validation still cannot leave its string literal.
  EXPECT_NE(event_delivery_script("a'b\\", "null", {}).find(R"('a\'b\\')"), std::string::npos);
}

TEST(EventScripts, RegistrationHoldsTargetAndHandler) {
  // The listener id becomes a quoted property key and the handler id a bare number; the target
  // goes in as JSON.
  const std::string script =
      listener_registration_script("shell://resize", 9, R"({"kind":"Any"})", 123);
  EXPECT_NE(script.find(R"(const event = "shell://resize")"), std::string::npos);
  EXPECT_NE(script.find(R"(Object.defineProperty(store[event], "9")"), std::string::npos);
  EXPECT_NE(script.find(R"(value: { target: {"kind":"Any"}, handlerId: 123 })"), std::string::npos);
}

}  // namespace
}  // namespace velquor::bridge
