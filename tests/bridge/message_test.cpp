// The message transport: posted JSON strings in, reply scripts out.
#include <gmock/gmock.h>

#include "bridge_app.h"

namespace velquor::bridge::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Messages = BridgeApp;

constexpr const char* run_reply = "window.__SHELL_INTERNALS__.runReply([";

TEST_F(Messages, UnreadableMessageGoesToTheConsole) {
  // Not JSON, a cmd of the wrong type, an array with four of the six values, and a bare number.
  // None reads as a whole message, so the failure goes to the console instead of to a reply id.
  for (const char* text : {"{", "{\"cmd\":1}", "[\"plugin:test|echo\",1,2,{}]", "17"}) {
    const auto scripts = message(text, local_page);
    ASSERT_EQ(scripts.size(), 1u) << text;
    EXPECT_THAT(scripts[0], StartsWith("console.error(\"")) << text;
  }
  EXPECT_EQ(message("{\"cmd\":1}", local_page)[0], "console.error(\"invalid type: integer `1`, expected a string\")");
}

TEST_F(Messages, RemotePageIsRefusedByItsCurrentAddress) {
  // A refusal goes to the error id, 22; the successful replies below go to the callback id, 11.
  const auto scripts = message(message_text("plugin:test|echo", "{}"), remote_page);
  EXPECT_EQ(scripts[0], std::string(run_reply) + "22, \"Command plugin:test|echo not allowed by ACL\"])");
}

TEST_F(Messages, AnswersByReplyScriptOrCallbackChannel) {
  // A string result is a plain reply script; an object goes through the callback channel, which
  // hands small values over inline and with no index.
  EXPECT_EQ(message(message_text("plugin:test|echo", "\"hi\""), local_page)[0],
            std::string(run_reply) + "11, \"hi\"])");
  EXPECT_EQ(message(message_text("plugin:test|echo", "{\"a\":1}"), local_page)[0],
            std::string(run_reply) + "11, {\"a\":1}])");
  // The six values as an array.
  const std::string array_form =
      Json::array({"plugin:test|echo", 11, 22, {{"b", 2}}, nullptr, invoke_key()}).dump();
  EXPECT_EQ(message(array_form, local_page)[0], std::string(run_reply) + "11, {\"b\":2}])");
}

TEST_F(Messages, LargeObjectIsFetchedOrParsedWhenTheProtocolIsBlocked) {
  // The JSON text has 9 + 12000 + 3 + 2 = 12014 bytes, too many to be handed over inline. The
  // quote and backslash at its end exercise the escaping of the parsed form.
  const Json big = {{"text", std::string(12000, 'x') + "'\\"}};
  const auto fetched = message(message_text("plugin:test|echo", big.dump()), local_page);
  EXPECT_THAT(fetched[0], HasSubstr("plugin:__SHELL_CHANNEL__|fetch"));
  EXPECT_THAT(fetched[0], HasSubstr("'Shell-Channel-Id': \"0\""));
  // Replays the script's fetch by hand with the remote page as origin, which the gate lets through
  // for this command.
  auto headers = page_headers(remote_page);
  headers.emplace_back("Shell-Channel-Id", "0");
  auto data = post("plugin:__SHELL_CHANNEL__|fetch", headers).get();
  EXPECT_EQ(header(data, "Shell-Response"), "ok");
  EXPECT_EQ(Json::parse(data.body), big);

  // With the custom protocol blocked the page cannot fetch, so the same object travels inside the
  // script.
  const auto parsed = message(message_text("plugin:test|echo", big.dump(), true), local_page);
  EXPECT_THAT(parsed[0], StartsWith(std::string(run_reply) + "11, JSON.parse('{\"text\":\"xxx"));
  // JSON writes the one backslash as two, and the single-quoted literal doubles each of them to
  // four; the quote gains one backslash.
  EXPECT_THAT(parsed[0], HasSubstr("\\'\\\\\\\\\"}')"));
}

}  // namespace
}  // namespace velquor::bridge::testing
