// What a hostile page can send over either transport: it is answered or refused, in order, and
// never crashes the program, stalls it for long, or passes the gate as another document.
#include <gmock/gmock.h>

#include "bridge_app.h"
#include "support/hostile_shapes.h"

namespace velquor::bridge::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using HostileInput = BridgeApp;

constexpr const char* run_reply = "window.__SHELL_INTERNALS__.runReply([";

using test_support::many_keys;
using test_support::nested;

TEST_F(HostileInput, MessageIsClassifiedByTheDocumentThatSentIt) {
  // While a navigation is under way the web view already reports the next document (here a local
  // page reached by a redirect) but the remote document still runs and posts.
  backend().set_page_url("main", local_page);
  const std::size_t from = script_count();
  backend().post_message("main", message_text("plugin:test|echo", "\"hi\""), std::string(remote_page));
  EXPECT_EQ(scripts_after(from, 1)[0],
            std::string(run_reply) + "22, \"Command plugin:test|echo not allowed by ACL\"])");
}

TEST_F(HostileInput, AssetHostOnAnotherPortIsRemote) {
  for (const char* page : {"http://shell.localhost:8080/", "https://shell.localhost/", "http://shell.localhost:1/x"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(answer("plugin:test|echo", page).body, "\"Command plugin:test|echo not allowed by ACL\"");
    EXPECT_EQ(message(message_text("plugin:test|echo", "1"), page)[0],
              std::string(run_reply) + "22, \"Command plugin:test|echo not allowed by ACL\"])");
  }
}

TEST_F(HostileInput, DeepJsonIsRefusedWithTheReadersText) {
  const std::string deep = "{\"a\":" + nested(100000) + ",\"b\":0}";
  auto refused = answer("plugin:test|echo", local_page, deep);
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(refused.body, "nesting deeper than 128 levels");

  Json message = Json::parse(message_text("plugin:test|echo", "0"));
  std::string text = message.dump();
  text.replace(text.find("\"payload\":0"), 11, "\"payload\":" + nested(80000));
  EXPECT_EQ(this->message(text, local_page)[0], "console.error(\"nesting deeper than 128 levels\")");
  // Without the key, or with a wrong one, the same.
  EXPECT_EQ(this->message("[" + nested(80000) + "]", remote_page)[0],
            "console.error(\"nesting deeper than 128 levels\")");
}

TEST_F(HostileInput, ManyKeysAreReadInLinearTime) {
  // 200,000 keys took the loop half a minute with a reader that searched the object per key.
  const std::string body = many_keys(200000);
  auto echoed = post("plugin:test|echo", page_headers(local_page), body);
  ASSERT_EQ(echoed.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(echoed.get().body.size(), body.size());
  auto refused = answer("plugin:test|echo", remote_page, body);
  EXPECT_EQ(refused.body, "\"Command plugin:test|echo not allowed by ACL\"");
}

TEST_F(HostileInput, CallsKeepTheirOrderWhenALargeOneIsReadAside) {
  const std::size_t from = script_count();
  const std::string large = "\"" + std::string(200000, 'x') + "\"";
  backend().post_message("main", message_text("plugin:test|echo", large, true));
  backend().post_message("main", message_text("plugin:test|echo", "\"small\"", true));
  const auto scripts = scripts_after(from, 2);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_THAT(scripts[0], HasSubstr("xxxx"));
  EXPECT_EQ(scripts[1], std::string(run_reply) + "11, \"small\"])");
}

TEST_F(HostileInput, OversizedInputIsRefusedWithoutBeingKept) {
  auto body = post("plugin:test|echo", page_headers(local_page), std::string(platform::max_page_input + 1, ' '));
  ASSERT_EQ(body.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(body.get().body, "request body larger than 67108864 bytes");

  // A huge command name is not echoed whole in the refusal.
  const std::string name = "plugin:test|" + std::string(1 << 20, 'n');
  auto refused = answer(name, remote_page);
  EXPECT_LT(refused.body.size(), 1024u);
  EXPECT_THAT(refused.body, StartsWith("\"Command plugin:test|nnnn"));
  EXPECT_THAT(refused.body, HasSubstr("… not allowed by ACL"));
}

}  // namespace
}  // namespace velquor::bridge::testing
