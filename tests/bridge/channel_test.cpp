// Page channels: inline messages below the thresholds, fetched ones at or above them, the end
// marker, and the channel-data fetch.
#include <gmock/gmock.h>

#include "bridge/channel.h"
#include "bridge_app.h"

namespace velquor::bridge::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Channels = BridgeApp;

// Sends messages of chosen sizes through the test module's stream command and reads the scripts
// the page would run. Small messages travel inside the script; larger ones are stored, and the
// script only tells the page to fetch them by id. The tests follow both routes, then fetch the
// stored data by request and by native message. A table checks how channel arguments are decoded,
// and the last test checks what a sender learns once the loop has stopped.
constexpr const char* run_reply = "window.__SHELL_INTERNALS__.runReply([";

Json message_spec(bool raw, std::size_t size) { return {{"raw", raw}, {"size", size}}; }

TEST_F(Channels, ThresholdsIndexesAndEndMarker) {
  // The sizes sit on both sides of each limit: JSON goes inline at 8191 bytes and is fetched from
  // 8192, raw bytes inline at 1023 and fetched from 1024. The short last message shows that inline
  // sending resumes afterwards.
  const Json body = {{"onMessage", "__CHANNEL__:77"},
                     {"messages", {message_spec(false, 8191), message_spec(false, 8192), message_spec(true, 1023),
                                   message_spec(true, 1024), message_spec(false, 10)}}};
  const std::size_t from = script_count();
  EXPECT_EQ(answer("plugin:test|stream", local_page, body.dump()).body, "null");
  // Five messages and the end marker make six scripts.
  const auto scripts = scripts_after(from, 6);
  ASSERT_EQ(scripts.size(), 6u);
  // Inline messages arrive at once; fetched ones later, so the page reorders by index.
  EXPECT_THAT(scripts[0], StartsWith(std::string(run_reply) + "77, {\"message\": \"aaa"));
  EXPECT_THAT(scripts[0], HasSubstr("\", \"index\": 0}])"));
  // Ids count stored messages only, while indexes count all of them: index 1 has id 0 and index 3
  // has id 1.
  EXPECT_THAT(scripts[1], HasSubstr("'Shell-Channel-Id': \"0\""));
  EXPECT_THAT(scripts[1], HasSubstr("{message: response, index: 1}"));
  EXPECT_THAT(scripts[2], StartsWith(std::string(run_reply) + "77, {\"message\": new Uint8Array([98,98,"));
  EXPECT_THAT(scripts[2], HasSubstr("]).buffer, \"index\": 2}])"));
  EXPECT_THAT(scripts[3], HasSubstr("'Shell-Channel-Id': \"1\""));
  EXPECT_THAT(scripts[3], HasSubstr("{message: response, index: 3}"));
  // Size 10 is eight letters and two quotes.
  EXPECT_EQ(scripts[4], std::string(run_reply) + "77, {\"message\": \"aaaaaaaa\", \"index\": 4}])");
  // The end marker takes the next free index, 5, which tells the page that messages 0 to 4 come
  // before it.
  EXPECT_EQ(scripts[5], std::string(run_reply) + "77, {\"end\": true, \"index\": 5}])");

  // Fetched from the dashboard page too: the fetch passes the gate; each entry goes once.
  auto fetch = [&](const std::string& id) {
    auto headers = page_headers(remote_page);
    headers.emplace_back("Shell-Channel-Id", id);
    return post("plugin:__SHELL_CHANNEL__|fetch", headers).get();
  };
  const auto json = fetch("0");
  EXPECT_EQ(header(json, "Shell-Response"), "ok");
  EXPECT_EQ(header(json, "Content-Type"), "application/json");
  EXPECT_EQ(json.body.size(), 8192u);
  // The first fetch took the entry out of the store, so the same id now finds nothing.
  EXPECT_EQ(fetch("0").body, "\"data not found\"");

  // One leading plus sign is accepted, so this reads id 1.
  const auto raw = fetch("+1");
  EXPECT_EQ(header(raw, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(raw.body, std::string(1024, 'b'));
  // An id that cannot be read gets the same answer as a missing header. 4294967296 is one more
  // than 32 bits can hold, and ++1 has one sign too many.
  for (const char* bad : {"", "x", "-1", "4294967296", "++1"}) {
    EXPECT_EQ(fetch(bad).body, "\"missing channel id header\"") << bad;
  }
}

TEST_F(Channels, FetchByMessageAnswersBytesAsAnArray) {
  const Json body = {{"onMessage", "__CHANNEL__:+5"}, {"messages", {message_spec(true, 1024)}}};
  const std::size_t from = script_count();
  answer("plugin:test|stream", local_page, body.dump());
  // Both scripts must be in before message() counts, or a late end marker would be taken for the
  // fetch reply.
  scripts_after(from, 2);  // the fetch script and the end marker
  const Json fetch = {{"cmd", "plugin:__SHELL_CHANNEL__|fetch"},
                      {"callback", 5},
                      {"error", 6},
                      {"payload", nullptr},
                      {"options", {{"headers", {{"Shell-Channel-Id", "0"}}}, {"customProtocolIpcBlocked", false}}},
                      {"__SHELL_INVOKE_KEY__", invoke_key()}};
  const auto bytes = message(fetch.dump(), remote_page);
  // A native reply is a script, so the bytes come as a JSON array: 1024 times 98, the code of 'b'.
  // Success goes to callback 5, and the repeated fetch below goes to error callback 6.
  EXPECT_EQ(bytes[0], std::string(run_reply) + "5, " + Json(std::vector<int>(1024, 98)).dump() + "])");
  EXPECT_EQ(message(fetch.dump(), remote_page)[0], std::string(run_reply) + "6, \"data not found\"])");
}

// id is compared only when ok is true; the failing rows hold 0 as filler.
struct ChannelValue {
  Json value;
  bool ok;
  std::uint32_t id;
};

TEST(ChannelArgument, Table) {
  const ChannelValue cases[] = {
      {"__CHANNEL__:17", true, 17},
      {"__CHANNEL__:+17", true, 17},
      {"__CHANNEL__:4294967295", true, 4294967295u},
      {"__CHANNEL__:4294967296", false, 0},
      {"__CHANNEL__:-1", false, 0},
      {"__CHANNEL__:", false, 0},
      {"__CHANNEL__:1 ", false, 0},
      {"17", false, 0},
      {17, false, 0},
  };
  for (const auto& c : cases) {
    auto decoded = ArgDecoder<ChannelRef>::decode(c.value);
    ASSERT_EQ(decoded.has_value(), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(decoded->id, c.id);
    } else {
      // The error quotes a string without its JSON quotes and dumps other values, so "17" and 17
      // give the same text.
      EXPECT_EQ(decoded.error(), "invalid channel value `" +
                                     (c.value.is_string() ? c.value.get<std::string>() : c.value.dump()) +
                                     "`, expected a string in the `__CHANNEL__:ID` format");
    }
  }
}

// Once the loop has ended no script reaches the page: each kind of message tells its sender so.
TEST_F(Channels, SendsAfterTheLoopHasEndedReportTheError) {
  auto channel = page_channel(app(), {"main", "main"}, 5);
  // A first send while the loop runs shows that the channel works, so the failures below come from
  // stopping the loop.
  ASSERT_TRUE(channel->send_json("1"));
  backend().stop_loop(0);
  // The sends run while this array is being built, after the stop. The fetched JSON is two bytes
  // over its limit because of the quotes; the fetched bytes are exactly at theirs.
  const std::pair<const char*, Result<void, runtime::ShellError>> cases[] = {
      {"inline JSON", channel->send_json("2")},
      {"fetched JSON", channel->send_json("\"" + std::string(inline_json_limit, 'a') + "\"")},
      {"inline bytes", channel->send_raw("xyz")},
      {"fetched bytes", channel->send_raw(std::string(inline_raw_limit, 'b'))},
  };
  for (const auto& [name, sent] : cases) {
    ASSERT_FALSE(sent) << name;
    EXPECT_EQ(sent.error().text, "failed to send message to the event loop") << name;
  }
}

}  // namespace
}  // namespace velquor::bridge::testing
