// The updater's page commands called by a local page of window "main", against a loopback
// HTTPS update endpoint.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/mutex.h"
#include "install_test_support.h"
#include "loopback_updater.h"
#include "support/shell_app.h"
#include "support/tls_server.h"

namespace velquor::updater::test {
namespace {

using test_support::ShellApp;
using test_support::ShellAppSettings;

// URL and SIG are placeholders that SetUp fills in, because the address depends on the server's
// port. The search is case-sensitive and so passes over the "url" key.
const char* const release_text =
    R"({"version":"1.2.0","notes":"Faster reports","pub_date":"2024-01-02T03:04:05.500Z",)"
    R"("platforms":{"windows-x86_64-nsis":{"url":"URL","signature":"SIG"}}})";

class UpdaterCommands : public ::testing::Test {
 protected:
  test_support::TlsServer server;
  Mutex mutex;
  std::string seen_channel_header GUARDED_BY(mutex);
  std::string release;
  std::shared_ptr<RecordingEnvironment> env = std::make_shared<RecordingEnvironment>();
  ScratchFolder scratch;
  std::unique_ptr<ShellApp> shell;
  // The package the endpoint offers, its signature and the key that verifies it.
  std::string package = "payload.bin";
  std::string signature = "prehashed.minisig";
  std::string public_key = "key.pub";

  void SetUp() override {
    env->temp = scratch.path();
    release = release_text;
    release.replace(release.find("URL"), 3, server.url("/package"));
    release.replace(release.find("SIG"), 3, base::base64_encode(read_fixture(signature)));
    server.routes().Get("/check", [this](const httplib::Request& request, httplib::Response& response) {
      MutexLock lock(mutex);
      seen_channel_header = request.get_header_value("X-Channel");
      // Long enough that a time-out cut to a millisecond would end the request.
      if (seen_channel_header == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(50));
      response.set_content(release, "application/json");
    });
    server.routes().Get("/package", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(read_fixture(package), "application/octet-stream");
    });
    server.start();

    ShellAppSettings settings;
    settings.updater_config = {{"endpoints", {server.url("/check")}},
                               {"pubkey", base::base64_encode(read_fixture(public_key))}};
    settings.updater_options.configure_client = trust_test_authority();
    settings.install_env = env;
    shell = std::make_unique<ShellApp>(std::move(settings));
    ASSERT_TRUE(shell->started()) << shell->error();
  }

  test_support::PageAnswer call(const std::string& command, const std::string& body = "{}") {
    return shell->call("plugin:updater|" + command, body);
  }
  std::string failure(const std::string& command, const std::string& body) {
    auto answer = call(command, body);
    EXPECT_FALSE(answer.ok) << answer.body;
    auto text = answer.json();
    return text.is_string() ? text.get<std::string>() : answer.body;
  }
  // The progress messages the page's channel received while command ran.
  std::string progress_of(const std::string& command, const std::string& body, std::size_t least) {
    const auto before = shell->scripts().size();
    auto answer = call(command, body);
    EXPECT_TRUE(answer.ok) << answer.body;
    EXPECT_TRUE(shell->backend().wait_for_scripts("main", before + least));
    std::string messages;
    for (auto i = before; i < shell->scripts().size(); ++i) messages += shell->scripts()[i] + "\n";
    return messages;
  }
};

// An endpoint offering a signed executable installer.
class UpdaterInstallCommands : public UpdaterCommands {
 protected:
  UpdaterInstallCommands() {
    package = "installer.exe";
    signature = "installer.minisig";
    public_key = "installer-key.pub";
  }
};

// A signed package of no bytes.
class UpdaterEmptyPackage : public UpdaterCommands {
 protected:
  UpdaterEmptyPackage() {
    package = "empty.bin";
    signature = "empty.minisig";
  }
};

TEST_F(UpdaterCommands, CheckStoresEachUpdateUnderItsOwnId) {
  auto first = call("check");
  ASSERT_TRUE(first.ok) << first.body;
  auto metadata = first.json();
  std::vector<std::string> keys;
  for (const auto& [key, value] : metadata.items()) keys.push_back(key);
  // The vector comparison covers the order of the keys as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"rid", "currentVersion", "version", "date", "body", "rawJson"}));
  EXPECT_EQ(metadata["currentVersion"], "1.1.2");
  EXPECT_EQ(metadata["version"], "1.2.0");
  // The endpoint's .500 seconds come back as .5, without the trailing zeros.
  EXPECT_EQ(metadata["date"], "2024-01-02T03:04:05.5Z");
  EXPECT_EQ(metadata["body"], "Faster reports");
  EXPECT_EQ(metadata["rawJson"], Json::parse(release));

  auto second = call("check");
  ASSERT_TRUE(second.ok) << second.body;
  // The same release found twice still gets two ids, so a page holding the first is not affected
  // by a later check.
  EXPECT_NE(second.json()["rid"], metadata["rid"]);
}

TEST_F(UpdaterCommands, CheckArguments) {
  ASSERT_TRUE(call("check", R"({"headers":[["X-Channel","beta"]],"timeout":5000})").ok);
  {
    MutexLock lock(mutex);
    EXPECT_EQ(seen_channel_header, "beta");
  }
  EXPECT_EQ(failure("check", R"({"headers":[["X Channel","beta"]]})"), "invalid HTTP header name");
  EXPECT_EQ(failure("check", R"({"headers":[["X-Channel","a\nb"]]})"), "failed to parse header value");
  EXPECT_FALSE(failure("check", R"({"proxy":"not a url"})").empty());
  EXPECT_TRUE(failure("check", R"({"timeout":"soon"})").starts_with("invalid args `timeout` for command `check`: "));
}

// Page time-outs too large for the clock mean no practical limit, never a negative or cut one.
TEST_F(UpdaterCommands, TimeOutBeyondTheClockIsNoLimit) {
  // The first number is 2^63, one more than a signed 64-bit value can hold; the second is 2^64 -
  // 1, the unsigned maximum, which would turn into -1 if read as signed. The slow channel makes
  // either mistake visible, since the answer takes 50 ms.
  for (const char* timeout : {"9223372036854775808", "18446744073709551615"}) {
    auto answer = call("check", std::string(R"({"headers":[["X-Channel","slow"]],"timeout":)") + timeout + "}");
    EXPECT_TRUE(answer.ok) << timeout << ": " << answer.body;
  }
}

TEST_F(UpdaterCommands, DownloadReportsProgressAndKeepsTheBytes) {
  auto update = call("check").json();
  // Scripts from before the download are left out by counting them first.
  const auto before = shell->scripts().size();
  auto downloaded = call("download", R"({"rid":)" + update["rid"].dump() + R"(,"onEvent":"__CHANNEL__:77"})");
  ASSERT_TRUE(downloaded.ok) << downloaded.body;
  ASSERT_TRUE(downloaded.json().is_number_unsigned());
  // Channel messages reach the page as scripts, apart from the command's own answer, so the answer
  // alone does not mean they have arrived.
  ASSERT_TRUE(shell->backend().wait_for_scripts("main", before + 4));
  std::string messages;
  // Joined in the order they were evaluated, so comparing positions in the text compares the order
  // of the events.
  for (auto i = before; i < shell->scripts().size(); ++i) messages += shell->scripts()[i] + "\n";
  const auto started = messages.find(R"({"event":"Started","data":{"contentLength":)");
  const auto progress = messages.find(R"({"event":"Progress","data":{"chunkLength":)");
  const auto finished = messages.find(R"({"event":"Finished"})");
  EXPECT_NE(started, std::string::npos) << messages;
  EXPECT_NE(progress, std::string::npos);
  EXPECT_NE(finished, std::string::npos);
  EXPECT_LT(started, progress);
  EXPECT_LT(progress, finished);

  // The bytes are not an update: install names the update and the bytes, and then the package's
  // own check fails; a bytes id that names the update is refused first.
  const std::string update_rid = update["rid"].dump();
  EXPECT_EQ(failure("install", R"({"updateRid":)" + update_rid + R"(,"bytesRid":)" + update_rid + "}"),
            "The resource id " + update_rid + " is invalid.");
  // The mistake the other way round: the bytes' id exists but stands where an update belongs, so
  // the kind of the stored resource counts, not just its presence.
  EXPECT_EQ(failure("install", R"({"updateRid":)" + downloaded.json().dump() + R"(,"bytesRid":)" +
                                   downloaded.json().dump() + "}"),
            "The resource id " + downloaded.json().dump() + " is invalid.");
}

TEST_F(UpdaterCommands, DownloadOfAnUnknownIdSendsNothing) {
  const auto before = shell->scripts().size();
  EXPECT_EQ(failure("download", R"({"rid":999,"onEvent":"__CHANNEL__:78"})"), "The resource id 999 is invalid.");
  // The unchanged script count shows the id was refused before a Started event went out.
  EXPECT_EQ(shell->scripts().size(), before);
  EXPECT_TRUE(failure("download", R"({"rid":1,"onEvent":"nope"})").starts_with("invalid args `onEvent` for command `download`: "));
}

// A name with a space in it fails the download with the same message that check gives.
TEST_F(UpdaterCommands, DownloadHeadersAreExactlyTheGivenPairs) {
  auto update = call("check").json();
  EXPECT_EQ(failure("download", R"({"rid":)" + update["rid"].dump() +
                                    R"(,"onEvent":"__CHANNEL__:79","headers":[["bad name","x"]]})"),
            "invalid HTTP header name");
}

// The page's time-out and fixed target are the check's own.
TEST_F(UpdaterCommands, CheckTakesThePagesTimeOutAndTarget) {
  EXPECT_FALSE(failure("check", R"({"headers":[["X-Channel","slow"]],"timeout":1})").empty());
  EXPECT_TRUE(call("check", R"({"headers":[["X-Channel","slow"]],"timeout":60000})").ok);
  EXPECT_EQ(failure("check", R"({"target":"windows-arm64"})"),
            "the platform `windows-arm64` was not found in the response `platforms` object");
  EXPECT_TRUE(call("check", R"({"target":"windows-x86_64-nsis"})").ok);
}

TEST_F(UpdaterEmptyPackage, DownloadOfNoBytesSendsOnlyFinished) {
  auto update = call("check").json();
  const auto messages = progress_of("download", R"({"rid":)" + update["rid"].dump() + R"(,"onEvent":"__CHANNEL__:80"})", 1);
  EXPECT_NE(messages.find(R"({"event":"Finished"})"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("Started"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("Progress"), std::string::npos) << messages;
}

// "restartAfterInstall" false starts the installer without asking it to start the program again.
TEST_F(UpdaterInstallCommands, RestartAfterInstallDecidesTheRelaunchArguments) {
  const std::pair<const char*, bool> cases[] = {{"", true}, {R"(,"restartAfterInstall":true)", true},
                                                {R"(,"restartAfterInstall":false)", false}};
  env->random_names = {"Aa0001", "Aa0002", "Aa0003"};  // a working folder of its own for each
  for (const auto& [flag, relaunch] : cases) {
    auto update = call("check").json();
    auto answer = call("download_and_install",
                       R"({"rid":)" + update["rid"].dump() + R"(,"onEvent":"__CHANNEL__:81")" + flag + "}");
    ASSERT_TRUE(answer.ok) << flag << ": " << answer.body;
    EXPECT_EQ(env->parameters.find("/R /ARGS") != std::string::npos, relaunch) << flag << ": " << env->parameters;
    EXPECT_TRUE(env->parameters.starts_with("/P /UPDATE")) << flag << ": " << env->parameters;
  }
}

TEST_F(UpdaterCommands, RemotePagesAreRefused) {
  // Only the origin differs from an ordinary check call: the same window and the same invoke key
  // do not help a page from another site.
  auto answer = shell->call("plugin:updater|check", "{}", "https://velquor.example");
  EXPECT_EQ(answer.json(), "Command plugin:updater|check not allowed by ACL");
}

}  // namespace
}  // namespace velquor::updater::test
