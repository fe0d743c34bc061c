// The update check against real loopback HTTPS endpoints.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "loopback_updater.h"
#include "support/scripted_server.h"
#include "os/thread.h"
#include "updater/check.h"
#include "updater/endpoint_template.h"

namespace velquor::updater {
namespace {

using test::loopback_builder;
using test::release_answer;
using test_support::TlsServer;

// The handler outlives this call, so status and body are copied into it. hits is copied as a
// pointer: the counter itself must live until the last request is done. An empty body leaves the
// response without content or content type.
void answer(httplib::Server& routes, const std::string& path, int status, std::string body,
            std::atomic<int>* hits = nullptr) {
  routes.Get(path, [=](const httplib::Request&, httplib::Response& res) {
    if (hits) ++*hits;
    res.status = status;
    if (!body.empty()) res.set_content(body, "application/json");
  });
}

// Runs one whole check with the endpoints tried in the given order. current stands for the
// installed version, which fills {{current_version}} in endpoints and comes back as
// current_version in a found Update.
Result<std::optional<Update>, UpdaterError> check_with(const std::vector<std::string>& endpoints,
                                                       std::string_view current = "1.1.2") {
  auto updater = loopback_builder(endpoints, test::loopback_settings(current)).build();
  EXPECT_TRUE(updater.has_value());
  return check_for_update(*updater);
}

// The 503 from a does not end the check, and the 204 from b settles it. The outer value says the
// check succeeded; the empty optional inside says there is nothing to install.
TEST(UpdateCheck, NoContentAfterAServerErrorMeansNoUpdate) {
  TlsServer a, b;
  answer(a.routes(), "/u", 503, "");
  answer(b.routes(), "/u", 204, "");
  a.start();
  b.start();
  auto outcome = check_with({a.url("/u"), b.url("/u")});
  ASSERT_TRUE(outcome.has_value()) << outcome.error().text();
  EXPECT_FALSE(outcome->has_value());
}

// Of two failures the connection error is the one reported. Finding the refused URL in the message
// proves that it came from the first endpoint and that the 404 did not replace it.
TEST(UpdateCheck, ConnectionErrorIsKeptPastALaterNotFound) {
  TlsServer b;
  answer(b.routes(), "/u", 404, "");
  b.start();
  const std::string refused = test_support::refused_url("/u");
  auto outcome = check_with({refused, b.url("/u")});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind, UpdaterErrorKind::http);
  EXPECT_NE(outcome.error().message.find(refused), std::string::npos) << outcome.error().message;
}

// A success status with an unreadable body is final. Endpoint b would offer a valid 1.2.0, but its
// count of zero shows it was not asked.
TEST(UpdateCheck, BodyThatIsNotJsonEndsTheCheck) {
  TlsServer a, b;
  std::atomic<int> b_hits = 0;
  answer(a.routes(), "/u", 200, "<html>not json</html>");
  answer(b.routes(), "/u", 200, release_answer("1.2.0", "https://example.com/p.exe"), &b_hits);
  a.start();
  b.start();
  auto outcome = check_with({a.url("/u"), b.url("/u")});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind, UpdaterErrorKind::http);
  EXPECT_TRUE(outcome.error().message.starts_with("error decoding response body")) << outcome.error().message;
  EXPECT_EQ(b_hits, 0);
}

// JSON that parses but is no valid release is treated differently from a body that does not parse:
// the check goes on, and the error from a is dropped once b offers 1.2.0.
TEST(UpdateCheck, InvalidReleaseIsReplacedByALaterValidOne) {
  TlsServer a, b;
  answer(a.routes(), "/u", 200, R"({"notes":"no version here"})");
  answer(b.routes(), "/u", 200, release_answer("1.2.0", "https://example.com/p.exe"));
  a.start();
  b.start();
  auto outcome = check_with({a.url("/u"), b.url("/u")});
  ASSERT_TRUE(outcome.has_value()) << outcome.error().text();
  ASSERT_TRUE(outcome->has_value());
  EXPECT_EQ((*outcome)->version, "1.2.0");
  EXPECT_EQ((*outcome)->current_version, "1.1.2");
  EXPECT_EQ((*outcome)->download_url, "https://example.com/p.exe");
  // The whole answer is kept as parsed, not just the fields the updater uses.
  EXPECT_EQ((*outcome)->raw_json, Json::parse(release_answer("1.2.0", "https://example.com/p.exe")));
}

// The same invalid release as above with no later endpoint to replace its error, so the caller
// gets that error itself, of kind json, naming the missing field.
TEST(UpdateCheck, OnlyInvalidReleaseKeepsItsError) {
  TlsServer a;
  answer(a.routes(), "/u", 200, R"({"notes":"no version here"})");
  a.start();
  auto outcome = check_with({a.url("/u")});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), UpdaterError::of(UpdaterErrorKind::json, "missing field `version`"));
}

// A 500 status leaves no error of its own behind. When no endpoint has left one, the check falls
// back to this general message.
TEST(UpdateCheck, EveryEndpointFailingIsNoValidRelease) {
  TlsServer a, b;
  answer(a.routes(), "/u", 500, "oops");
  answer(b.routes(), "/u", 500, "oops");
  a.start();
  b.start();
  auto outcome = check_with({a.url("/u"), b.url("/u")});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().text(), "Could not fetch a valid release JSON from the remote");
}

// The handler fills the strings on a server thread; they are read after the check has returned,
// when the response has already been sent. The 204 lets the check succeed without a release.
TEST(UpdateCheck, SendsUserAgentAndDefaultAccept) {
  TlsServer a;
  std::string user_agent, accept;
  a.routes().Get("/u", [&](const httplib::Request& req, httplib::Response& res) {
    user_agent = req.get_header_value("User-Agent");
    accept = req.get_header_value("Accept");
    res.status = 204;
  });
  a.start();
  ASSERT_TRUE(check_with({a.url("/u")}).has_value());
  EXPECT_EQ(user_agent, "shell-plugin-updater/2.14.0");
  EXPECT_EQ(accept, "application/json");
}

// Header names ignore case, so "accept" has to take the place of the default "Accept". All values
// are collected, because a default sent beside the caller's would show up as a second element,
// which reading one value could miss.
TEST(UpdateCheck, CallersAcceptInAnyCaseReplacesTheDefault) {
  TlsServer a;
  std::vector<std::string> accepts;
  a.routes().Get("/u", [&](const httplib::Request& req, httplib::Response& res) {
    for (std::size_t i = 0; i < req.get_header_value_count("Accept"); ++i) {
      accepts.push_back(req.get_header_value("Accept", i));
    }
    res.status = 204;
  });
  a.start();
  auto builder = loopback_builder({a.url("/u")});
  ASSERT_TRUE(builder.add_header("accept", "text/plain").has_value());
  ASSERT_TRUE(check_for_update(builder.build().value()).has_value());
  EXPECT_EQ(accepts, std::vector<std::string>{"text/plain"});
}

TEST(UpdateCheck, FillsTemplatesInPathAndQuery) {
  TlsServer a;
  std::string target;
  // Matches any path, since the path is what the test wants to see. The raw target is recorded
  // because httplib decodes req.path, which would hide the escapes.
  a.routes().Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    target = req.target;
    res.status = 204;
  });
  a.start();
  const std::string endpoint =
      a.url("/{{current_version}}/{{target}}/{{arch}}/{{bundle_type}}?current={{current_version}}&t={{target}}");
  ASSERT_TRUE(check_with({endpoint}, "1.2.0+build.5").has_value());
  // The plus sign must arrive as %2B in the path and in the query, where a bare plus is often read
  // as a space. The dots stay as they are.
  EXPECT_EQ(target, "/1.2.0%2Bbuild.5/windows/x86_64/nsis?current=1.2.0%2Bbuild.5&t=windows");
}

// A target set by the caller fills {{target}} as given: "windows-x86_64" here, where the template
// otherwise gives "windows".
TEST(UpdateCheck, FixedTargetFillsTheTargetTemplate) {
  TlsServer a;
  std::string target;
  a.routes().Get("/u", [&](const httplib::Request& req, httplib::Response& res) {
    target = req.target;
    res.status = 204;
  });
  a.start();
  auto builder = loopback_builder({a.url("/u?t={{target}}")});
  builder.set_target("windows-x86_64");
  ASSERT_TRUE(check_for_update(builder.build().value()).has_value());
  EXPECT_EQ(target, "/u?t=windows-x86_64");
}

TEST(UpdateCheck, TimeOutMovesOnToTheNextEndpoint) {
  std::atomic<bool> released = false;  // outlives the servers, whose handlers read it
  TlsServer a, b;
  a.routes().Get("/u", [&](const httplib::Request&, httplib::Response& res) {
    // Waits up to 500 times 10 ms, or 5 seconds, far beyond the client's 200 ms. Setting released
    // after the check ends the wait early, so stopping the server does not have to sit through it.
    for (int i = 0; i < 500 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    res.status = 204;
  });
  answer(b.routes(), "/u", 200, release_answer("1.2.0", "https://example.com/p.exe"));
  a.start();
  b.start();
  auto builder = loopback_builder({a.url("/u"), b.url("/u")});
  // Endpoint a uses up this time completely, yet b is still asked and answers: the limit does not
  // cover the check as a whole.
  builder.set_timeout(std::chrono::milliseconds(200));
  auto outcome = check_for_update(builder.build().value());
  released = true;
  ASSERT_TRUE(outcome.has_value()) << outcome.error().text();
  ASSERT_TRUE(outcome->has_value());
  EXPECT_EQ((*outcome)->version, "1.2.0");
}

// With no second endpoint to offer a release, the time-out itself reaches the caller as a request
// error.
TEST(UpdateCheck, TimeOutAloneIsTheError) {
  std::atomic<bool> released = false;
  TlsServer a;
  a.routes().Get("/u", [&](const httplib::Request&, httplib::Response& res) {
    for (int i = 0; i < 500 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    res.status = 204;
  });
  a.start();
  auto builder = loopback_builder({a.url("/u")});
  builder.set_timeout(std::chrono::milliseconds(100));
  auto outcome = check_for_update(builder.build().value());
  released = true;
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind, UpdaterErrorKind::http);
  EXPECT_NE(outcome.error().message.find("timed out"), std::string::npos) << outcome.error().message;
}

// An endpoint that stops answering is a request failure after the stall limit, even without a
// time-out: the check moves on and keeps that error.
TEST(UpdateCheck, StalledEndpointFailsAndTheCheckMovesOn) {
  std::atomic<bool> released = false;
  std::atomic<int> b_hits = 0;
  TlsServer a, b;
  a.routes().Get("/u", [&](const httplib::Request&, httplib::Response& res) {
    for (int i = 0; i < 6000 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    res.status = 204;
  });
  answer(b.routes(), "/u", 404, "", &b_hits);
  a.start();
  b.start();
  auto settings = test::loopback_settings();
  settings.options.configure_client = [](HttpClientSettings& client) {
    client.ca_pem = test_support::test_ca_pem();
    client.rate_window = std::chrono::milliseconds(300);
  };
  auto outcome = check_for_update(loopback_builder({a.url("/u"), b.url("/u")}, settings).build().value());
  released = true;
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind, UpdaterErrorKind::http);
  EXPECT_NE(outcome.error().message.find("nothing received for 0.3 seconds"), std::string::npos)
      << outcome.error().message;
  EXPECT_EQ(b_hits, 1);
}

// A success head whose connection is lost before the body is a body that cannot be read: the
// check ends there and does not ask the next endpoint.
TEST(UpdateCheck, SuccessHeadThenLostConnectionEndsTheCheck) {
  TlsServer a, b;
  std::atomic<int> b_hits = 0;
  a.routes().Get("/u", [](const httplib::Request&, httplib::Response& res) {
    // The head promises 100 bytes, but the provider gives up on its first call, so httplib drops
    // the connection without sending any of them.
    res.set_content_provider(100, "application/json",
                             [](size_t, size_t, httplib::DataSink&) { return false; });
  });
  answer(b.routes(), "/u", 200, release_answer("1.2.0", "https://example.com/p.exe"), &b_hits);
  a.start();
  b.start();
  auto outcome = check_with({a.url("/u"), b.url("/u")});
  ASSERT_FALSE(outcome.has_value()) << "the check moved on";
  EXPECT_EQ(outcome.error().kind, UpdaterErrorKind::http);
  EXPECT_EQ(b_hits, 0);
}

// An answer announcing more than any release answer holds is refused at its head, before its
// body is read; it ends the check as a body that cannot be read.
TEST(UpdateCheck, OverAnnouncedAnswerIsRefusedAtItsHead) {
  test_support::ScriptedServer server([](test_support::ScriptedConnection& c, int) {
    if (c.read_head().empty() || !c.send("HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n")) return;
    // The body would follow here: the client is gone before it could come.
    c.pause(std::chrono::seconds(30));
  });
  auto outcome = check_with({server.url("/u")});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind, UpdaterErrorKind::http);
  EXPECT_EQ(outcome.error().message, "error decoding response body: the answer is larger than 16777216 bytes");
}

// Answers nested far deeper than any release are refused with the body's error, on a thread with
// the stack a Windows thread has, without a copy or a recursion that could run out of it.
TEST(UpdateCheck, DeeplyNestedAnswerIsRefusedOnASmallStack) {
  // On the 1 MiB stack used below, 20000 levels leave about 52 bytes for each (1048576 / 20000),
  // too little for a function that calls itself once per level.
  constexpr int kDepth = 20000;
  std::string objects, arrays;
  for (int i = 0; i < kDepth; ++i) objects += R"({"a":)";
  objects += "0";
  for (int i = 0; i < kDepth; ++i) objects += "}";
  // Brackets need no value in the middle, since the innermost [] is a complete empty array; the
  // objects above need the 0.
  arrays = std::string(kDepth, '[') + std::string(kDepth, ']');
  // An offered release whose answer carries a deep extra field: the answer goes on to the page.
  std::string in_release = release_answer("1.2.0", "https://example.com/p.exe");
  // Goes in just before the last character, the closing brace, so the release stays valid JSON
  // with one more field.
  in_release.insert(in_release.size() - 1, R"(,"extra":)" + objects);
  TlsServer a;
  answer(a.routes(), "/objects", 200, objects);
  answer(a.routes(), "/arrays", 200, arrays);
  answer(a.routes(), "/in-release", 200, in_release);
  a.start();
  for (const char* path : {"/objects", "/arrays", "/in-release"}) {
    // Built on the test's own thread, so the small stack is used for the check alone.
    auto updater = loopback_builder({a.url(path)}).build().value();
    // Starts empty, so a value afterwards shows that the check on the other thread ran to its end.
    std::optional<Result<std::optional<Update>, UpdaterError>> outcome;
    auto ran = os::run_on_thread("deep-answer", 1024 * 1024, [&] { outcome = check_for_update(updater); });
    ASSERT_TRUE(ran.has_value()) << ran.error();
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(outcome->has_value()) << path;
    EXPECT_EQ(outcome->error().kind, UpdaterErrorKind::http) << path;
    EXPECT_TRUE(outcome->error().message.starts_with("error decoding response body: "))
        << outcome->error().message;
  }
}

// With a CA file that does not exist, the client has no ground to accept the server's certificate.
// The 204 would count as success if the request got through, so the error must come from the
// connection.
TEST(UpdateCheck, UntrustedCertificateIsARequestError) {
  TlsServer a;
  answer(a.routes(), "/u", 204, "");
  a.start();
  auto settings = test::loopback_settings();
  settings.options.configure_client = [](HttpClientSettings& client) { client.ca_file = "/nonexistent/ca.pem"; };
  auto outcome = check_for_update(loopback_builder({a.url("/u")}, settings).build().value());
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind, UpdaterErrorKind::http);
}

TEST(UpdateCheck, AcceptInvalidCertsSwitchTrustsAnyCertificate) {
  TlsServer a;
  answer(a.routes(), "/u", 204, "");
  a.start();
  auto settings = test::loopback_settings();
  // Without this the client would know the test authority and connect anyway; cleared, the switch
  // on the next line is what lets the connection through.
  settings.options.configure_client = nullptr;
  settings.config.dangerous_accept_invalid_certs = true;
  auto outcome = check_for_update(loopback_builder({a.url("/u")}, settings).build().value());
  EXPECT_TRUE(outcome.has_value()) << outcome.error().text();
}

TEST(EndpointTemplate, EncodesTheCurrentVersion) {
  EXPECT_EQ(encode_current_version("1.1.2"), "1.1.2");
  EXPECT_EQ(encode_current_version("1.2.0+build.5"), "1.2.0%2Bbuild.5");
  // Control characters and non-ASCII bytes are escaped one byte at a time, so a two-byte character
  // becomes %C3%A9, while the space is left alone. The explicit length covers the seven bytes.
  EXPECT_EQ(encode_current_version(std::string("a\x01\x7F\xC3\xA9 b", 7)), "a%01%7F%C3%A9 b");
}

// URL parsers escape braces in a path but may leave them in a query, so one endpoint can hold both
// forms. Here current_version appears once in each form, and both must be filled.
TEST(EndpointTemplate, ReplacesEncodedThenPlainForms) {
  const TemplateValues values{"1.0.0", "windows", "x86_64", "nsis"};
  EXPECT_EQ(fill_endpoint_template("https://h/%7B%7Bcurrent_version%7D%7D/%7B%7Btarget%7D%7D?a={{arch}}&b={{bundle_type}}&c={{current_version}}", values),
            "https://h/1.0.0/windows?a=x86_64&b=nsis&c=1.0.0");
}

}  // namespace
}  // namespace velquor::updater
