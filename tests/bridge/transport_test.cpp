// The custom-protocol transport and the gate, as a page meets them.
#include <gmock/gmock.h>

#include "bridge/ipc_scheme.h"
#include "bridge_app.h"

namespace velquor::bridge::testing {
namespace {

using namespace std::chrono_literals;

// One call through the gate: the page that sends it, the command key, and the text it is turned
// away with.
struct GateCase {
  const char* origin;
  const char* command;
  const char* failure;  // the JSON string the page's promise rejects with
};

// Test names show the case, not its bytes.
void PrintTo(const GateCase& c, std::ostream* os) { *os << c.origin << " " << c.command; }

// Joins the running test app with the table of cases; gtest builds a fresh fixture object for each
// case.
class Gate : public BridgeApp, public ::testing::WithParamInterface<GateCase> {};

TEST_P(Gate, AnswersWithTheRefusalOrNotFoundText) {
  const auto& c = GetParam();
  const auto response = answer(c.command, c.origin);
  // A refused command is still a completed exchange: status 200, with the outcome in
  // Shell-Response. Status 500 is what the header checks below expect for requests that never
  // become a command call.
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(header(response, "Shell-Response"), "error");
  EXPECT_EQ(header(response, "Content-Type"), "application/json");
  // The text is compared as JSON, quotes included, because the page parses the body according to
  // its content type.
  EXPECT_EQ(response.body, Json(c.failure).dump());
}

// The expected texts show how far each key got. "not allowed by ACL" means the gate stopped it,
// while the "not found" texts come from routing after the gate let it through. So
// plugin:nosuch|thing from the remote page reports the refusal and does not reveal that the module
// is missing. For "plugin:test" the command part is empty, which leaves two spaces in "Command
// not found". Keys are matched whole and by letter case: plugin:Test|echo and
// plugin:test|echo|extra do not profit from the grant for plugin:test|echo.
INSTANTIATE_TEST_SUITE_P(
    Keys, Gate,
    ::testing::Values(
        // The dashboard page is refused everything, before any module lookup.
        GateCase{remote_page, "plugin:updater|check", "Command plugin:updater|check not allowed by ACL"},
        GateCase{remote_page, "plugin:event|listen", "Command plugin:event|listen not allowed by ACL"},
        GateCase{remote_page, "plugin:test|echo", "Command plugin:test|echo not allowed by ACL"},
        GateCase{remote_page, "plugin:nosuch|thing", "Command plugin:nosuch|thing not allowed by ACL"},
        GateCase{remote_page, "app_command", "Command app_command not allowed by ACL"},
        // Local pages: application keys skip the table and are not found; ungranted keys are refused.
        GateCase{local_page, "app_command", "Command app_command not found"},
        GateCase{"https://shell.localhost", "app_command", "Command app_command not allowed by ACL"},
        GateCase{local_page, "plugin:window|set_title", "Command plugin:window|set_title not allowed by ACL"},
        GateCase{local_page, "plugin:test|echo|extra", "Command plugin:test|echo|extra not allowed by ACL"},
        GateCase{local_page, "plugin:Test|echo", "Command plugin:Test|echo not allowed by ACL"},
        GateCase{local_page, "plugin:window", "Command plugin:window not allowed by ACL"},
        GateCase{"http://other.localhost", "plugin:test|echo", "Command plugin:test|echo not allowed by ACL"},
        // Granted keys that name nothing: routing texts.
        GateCase{local_page, "plugin:ghost|x", "plugin ghost not found"},
        GateCase{local_page, "plugin:test|nosuch", "Command nosuch not found"},
        GateCase{local_page, "plugin:test", "Command  not found"},
        // A grant for remote pages is judged by the sender's own address.
        GateCase{local_page, remote_echo, "Command plugin:test|echo|remote not allowed by ACL"},
        GateCase{"https://velquor.example.evil", remote_echo, "Command plugin:test|echo|remote not allowed by ACL"},
        // The channel fetch passes the gate from anywhere.
        GateCase{remote_page, "plugin:__SHELL_CHANNEL__|fetch", "missing channel id header"}));

// One request that differs from a good one only by the listed header changes, with the failure
// text it must get.
struct HeaderCase {
  const char* name;
  platform::HeaderList changes;  // value "" removes the header
  std::string body;
  const char* text;
};

// Test names show the case, not its bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class HeaderChecks : public BridgeApp, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderChecks, FirstFailureWinsWithItsText) {
  auto headers = page_headers();
  // Changes apply in order, and removal compares the name exactly. {"Shell-Callback", ""} removes
  // the good header, then "shell-callback" and "SHELL-CALLBACK" are both appended, since neither
  // erases the other. The request thus carries two spellings in a known order, with "x" first.
  for (const auto& [name, value] : GetParam().changes) {
    std::erase_if(headers, [&](const auto& h) { return h.first == name; });
    if (!value.empty()) headers.emplace_back(name, value);
  }
  auto future = post("plugin:test|echo", headers, GetParam().body);
  // A request that is never answered fails here after five seconds; calling get() at once would
  // hang the whole run.
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  const auto response = future.get();
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(header(response, "Content-Type"), "text/plain");
  // No Shell-Response, because no command ran. The allow-origin header is still needed, or the
  // browser would keep the failure text from the page.
  EXPECT_EQ(header(response, "Shell-Response"), "");
  EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(response.body, GetParam().text);
}

// Cases with two faults pin the order of the checks: content type syntax, key, origin, callback,
// error id, and only then the body. For example, removing both key and origin must report the key.
// 4294967296 is one more than the largest 32-bit unsigned number, so it must be refused and not
// wrapped round to 0. The non-ASCII values must fail as text before any attempt to read them as a
// URL or number.
const HeaderCase header_cases[] = {
    {"unparseable content type before the key", {{"Content-Type", "json"}, {"Shell-Invoke-Key", ""}}, "", "unknown content type"},
    {"key before origin", {{"Shell-Invoke-Key", ""}, {"Origin", ""}}, "", "missing Shell-Invoke-Key header"},
    {"key not ascii", {{"Shell-Invoke-Key", "cl\xc3\xa9"}}, "", "Shell invoke key header value must be a string"},
    {"no origin", {{"Origin", ""}}, "", "missing Origin header"},
    {"origin not ascii", {{"Origin", "http://\xc3\xa9.example"}}, "", "Origin header value must be a string"},
    {"origin not a url", {{"Origin", "null"}}, "", "Origin header is not a valid URL"},
    {"no callback", {{"Shell-Callback", ""}}, "", "missing Shell-Callback header"},
    {"callback not ascii", {{"Shell-Callback", "\xc2\xb9"}}, "", "Shell callback header value must be a string"},
    {"callback overflow", {{"Shell-Callback", "4294967296"}}, "", "Shell callback header value must be a numeric string"},
    {"callback negative", {{"Shell-Callback", "-1"}}, "", "Shell callback header value must be a numeric string"},
    {"no error id", {{"Shell-Error", ""}}, "", "missing Shell-Error header"},
    {"error id not ascii", {{"Shell-Error", "\xc2\xb9"}}, "", "Shell error header value must be a string"},
    {"error id not a number", {{"Shell-Error", "x1"}}, "", "Shell error header value must be a numeric string"},
    {"text body", {{"Content-Type", "text/plain"}}, "hi", "content type text/plain is not implemented"},
    {"header checks before the body", {{"Content-Type", "text/plain"}, {"Shell-Error", ""}}, "hi", "missing Shell-Error header"},
    {"names in any letter case, the first of each read",
     {{"Shell-Callback", ""}, {"shell-callback", "x"}, {"SHELL-CALLBACK", "1"}}, "",
     "Shell callback header value must be a numeric string"},
    {"a later key header does not stand in for a bad first one",
     {{"Shell-Invoke-Key", ""}, {"shell-invoke-key", "cl\xc3\xa9"}, {"Shell-Invoke-Key", "x"}}, "",
     "Shell invoke key header value must be a string"},
};

// Without this function gtest would number the cases. Names must be unique within the suite, so
// two cases whose names differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Order, HeaderChecks, ::testing::ValuesIn(header_cases),
                         [](const auto& info) {
                           // gtest accepts only letters, digits and underscores in these names, so
                           // "no origin" becomes "no_origin". The cast matters because isalnum is
                           // undefined for negative char values.
                           std::string name = info.param.name;
                           for (auto& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

using Transport = BridgeApp;

TEST_F(Transport, MalformedJsonBodyGetsTheReadersDescription) {
  // The body stops where the value of "a" should begin, so the reader fails at the end of input.
  auto response = post("plugin:test|echo", page_headers(), "{\"a\":").get();
  EXPECT_EQ(response.status, 500);
  EXPECT_THAT(response.body, ::testing::HasSubstr("syntax error"));
}

// The command key is the address's path alone, decoded: no query, no fragment. A name longer than
// any the shell answers is refused naming its first bytes, however it is written and however long.
TEST_F(Transport, CommandKeyIsTheDecodedPathAlone) {
  // The prefix has 16 characters, so the name is 316 bytes long. The refusal keeps the first 256,
  // the prefix and 240 of the x's, and marks the cut with an ellipsis.
  const std::string long_name = "plugin:test|echo" + std::string(300, 'x');
  const std::string refused = "Command " + long_name.substr(0, 256) + "… not allowed by ACL";
  struct Case {
    std::string path;
    std::string body;  // the answer's body
  };
  // The first two paths must run echo, which returns the "{}" sent; the process command written
  // after "#" or "?" must have no effect. The other three share their first 256 decoded bytes, so
  // one refusal text fits them all, whether 300 or 33,554,432 x's follow and whether or not a
  // fragment ends the address.
  const Case cases[] = {
      {"plugin%3Atest%7Cecho#plugin%3Aprocess%7Cexit", "{}"},
      {"plugin%3Atest%7Cecho?plugin%3Aprocess%7Cexit#x", "{}"},
      {"plugin%3Atest%7Cecho" + std::string(300, 'x'), Json(refused).dump()},
      {"plugin%3Atest%7Cecho" + std::string(32u << 20, 'x'), Json(refused).dump()},
      {"plugin%3Atest%7Cecho" + std::string(32u << 20, 'x') + "#fragment", Json(refused).dump()},
  };
  for (const auto& c : cases) {
    // Sent straight to the backend so that the path arrives exactly as written in the case, with
    // its escapes, query and fragment.
    auto response = backend().send_scheme_request(
        "main", "ipc", {"POST", "http://ipc.localhost/" + c.path, page_headers(), "{}"});
    // The time limit also catches decoding that slows down badly on the 32 MiB names. Only 60
    // characters of the path are printed, or a failure would flood the log.
    ASSERT_EQ(response.wait_for(10s), std::future_status::ready) << c.path.substr(0, 60);
    EXPECT_EQ(response.get().body, c.body) << c.path.substr(0, 60);
  }
}

// The counterpart of the two remote_echo cases in the gate table: the same key that a local page
// and a lookalike host are refused must work for the page the grant names.
TEST_F(Transport, RemoteGrantAnswersThePageItNames) {
  auto granted = answer(remote_echo, remote_page, R"({"from":"dashboard"})");
  EXPECT_EQ(header(granted, "Shell-Response"), "ok");
  EXPECT_EQ(granted.body, R"({"from":"dashboard"})");
}

TEST_F(Transport, PreflightAndOtherMethods) {
  // A browser's preflight carries none of the bridge's own headers, so OPTIONS must succeed with
  // an empty list, ahead of the key and origin checks.
  auto options = post("plugin:test|echo", {}, {}, "OPTIONS").get();
  EXPECT_EQ(options.status, 200);
  EXPECT_EQ(header(options, "Access-Control-Allow-Headers"), "*");
  EXPECT_EQ(header(options, "Access-Control-Allow-Origin"), "*");
  // Page script can read a custom header of a cross-origin response only if it is exposed;
  // otherwise it could not tell "ok" from "error".
  EXPECT_EQ(header(options, "Access-Control-Expose-Headers"), "Shell-Response");
  EXPECT_EQ(options.body, "");

  // The headers are good here, so the method alone causes the refusal.
  auto put = post("plugin:test|echo", page_headers(), "{}", "PUT").get();
  EXPECT_EQ(put.status, 405);
  EXPECT_EQ(put.body, "only POST and OPTIONS are allowed");
  EXPECT_EQ(header(put, "Access-Control-Allow-Origin"), "*");
}

TEST_F(Transport, BodiesReachTheCommandByContentType) {
  // An empty body with the JSON type counts as an empty object, not as a syntax error.
  auto empty_json = answer("plugin:test|echo", local_page, "");
  EXPECT_EQ(header(empty_json, "Shell-Response"), "ok");
  EXPECT_EQ(empty_json.body, "{}");

  // With no content type the body is taken as raw bytes. Empty therefore stays empty here, unlike
  // the JSON case above, and the echo comes back as an octet stream.
  auto headers = page_headers();
  std::erase_if(headers, [](const auto& h) { return h.first == "Content-Type"; });
  auto no_type = post("plugin:test|echo", headers, "").get();
  EXPECT_EQ(header(no_type, "Shell-Response"), "ok");
  EXPECT_EQ(header(no_type, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(no_type.body, "");

  headers.emplace_back("Content-Type", "application/octet-stream");
  // The explicit length is needed: a string built from the literal alone would end at the leading
  // zero byte.
  auto raw = post("plugin:test|echo", headers, std::string("\x00\xff\x01", 3)).get();
  EXPECT_EQ(raw.body, std::string("\x00\xff\x01", 3));

  auto array = answer("plugin:test|echo", local_page, "[1,\"two\"]");
  EXPECT_EQ(array.body, "[1,\"two\"]");

  // A type written otherwise than the page's script writes it goes by its essence all the same.
  std::erase_if(headers, [](const auto& h) { return h.first == "Content-Type"; });
  // Mixes every liberty at once: a lower-case header name, spaces round the type, capitals in it
  // and a parameter after it. All must still select the JSON reader.
  headers.emplace_back("content-type", " Application/JSON ; charset=utf-8");
  auto parameters = post("plugin:test|echo", headers, R"({"a":1})").get();
  EXPECT_EQ(header(parameters, "Shell-Response"), "ok");
  EXPECT_EQ(parameters.body, R"({"a":1})");
}

// One call of unlisten whose body does not fit the command's arguments, with the text the promise
// rejects with.
struct ArgsCase {
  const char* content_type;
  const char* body;
  const char* failure;
};

// Test names show the case, not its bytes.
void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.content_type << " " << c.body; }

class ArgumentErrors : public BridgeApp, public ::testing::WithParamInterface<ArgsCase> {};

// These calls pass the header checks and the gate and fail only when the command reads its
// arguments. That is why they carry Shell-Response "error", where a bad header gives a plain text
// 500.
TEST_P(ArgumentErrors, RejectWithTheInvalidArgsText) {
  auto headers = page_headers();
  std::erase_if(headers, [](const auto& h) { return h.first == "Content-Type"; });
  headers.emplace_back("Content-Type", GetParam().content_type);
  auto response = post("plugin:event|unlisten", headers, GetParam().body).get();
  EXPECT_EQ(header(response, "Shell-Response"), "error");
  EXPECT_EQ(response.body, Json(GetParam().failure).dump());
}

// The text names the first argument that fails, and event is read before eventId: {"event":"a"}
// gets past event and complains of eventId. An array is valid JSON but has no keys, so its items
// are not matched by position and event counts as missing. A bytes payload has its own text, since
// no key can be looked up in it. In the last case the id is good, so only the dot in "a.b" is at
// fault.
INSTANTIATE_TEST_SUITE_P(
    Unlisten, ArgumentErrors,
    ::testing::Values(
        ArgsCase{"application/octet-stream", "\x01",
                 "invalid args `event` for command `unlisten`: command unlisten expected a value for key event "
                 "but the IPC call used a bytes payload"},
        ArgsCase{"application/json", "[\"a\", 1]",
                 "invalid args `event` for command `unlisten`: command unlisten missing required key event"},
        ArgsCase{"application/json", "{\"event\":\"a\"}",
                 "invalid args `eventId` for command `unlisten`: command unlisten missing required key eventId"},
        ArgsCase{"application/json", "{\"event\":\"a\",\"eventId\":-1}",
                 "invalid args `eventId` for command `unlisten`: invalid value: integer `-1`, expected u32"},
        ArgsCase{"application/json", "{\"event\":\"a\",\"eventId\":\"a\"}",
                 "invalid args `eventId` for command `unlisten`: invalid type: string \"a\", expected u32"},
        ArgsCase{"application/json", "{\"event\":\"a.b\",\"eventId\":1}",
                 "invalid args `event` for command `unlisten`: Event name must include only alphanumeric "
                 "characters, `-`, `/`, `:` and `_`."}));

TEST_F(Transport, WrongInvokeKeyIsDroppedUnansweredWithAStandardErrorLine) {
  auto headers = page_headers();
  std::erase_if(headers, [](const auto& h) { return h.first == "Shell-Invoke-Key"; });
  headers.emplace_back("Shell-Invoke-Key", "not-the-key");
  ::testing::internal::CaptureStderr();
  // Only the future is kept here. Waiting on it now would gain nothing, as no answer is due.
  auto dropped = post("plugin:test|echo", headers, "{}");
  // A later request is handled after the dropped one on the same loop.
  auto later = answer("plugin:test|echo");
  // Must come after the later answer: by then the loop has finished with the dropped request, so
  // its line has been written and its responder released.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(header(later, "Shell-Response"), "ok");
  // The handler let go of the responder without answering: the page's fetch never settles.
  EXPECT_THROW(dropped.get(), std::future_error);
  // The run's key itself is not written where others may read it.
  EXPECT_EQ(err, "__SHELL_INVOKE_KEY__ expected the run's key but received not-the-key\n");

  // The same over the message transport, where an answer would show up as a script run in the
  // page.
  const std::size_t before = script_count();
  auto message = Json::parse(message_text("plugin:test|echo", "{}"));
  // The line break tries to start a second log line. It must be written as \x0a, so that a page
  // cannot make up lines of its own.
  message["__SHELL_INVOKE_KEY__"] = "other\nforged line";
  ::testing::internal::CaptureStderr();
  backend().post_message("main", message.dump());
  // Waiting for this answer ensures the posted message has been handled before standard error and
  // the script count are read.
  answer("plugin:test|echo");
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr("but received other\\x0aforged line\n"));
  EXPECT_EQ(script_count(), before);
}

TEST_F(Transport, HandlerWhoseWebviewHasGoneAnswers500) {
  // The endpoint names a webview the app does not have but carries the run's real key, so the
  // request passes the key check and fails at the webview lookup.
  auto endpoint = std::make_shared<const Endpoint>(Endpoint{{"gone", "gone"}, {}, invoke_key()});
  auto handler = make_ipc_scheme_handler(app(), endpoint);
  platform::SchemeResponse response;
  // The handler is called on the loop, as the web view would call it. The responder writes to a
  // local variable by reference, and the checks below rely on it having run before this call
  // returns.
  backend().run_on_loop([&] {
    handler({"POST", "http://ipc.localhost/plugin%3Atest%7Cecho", page_headers(), "{}"},
            [&](platform::SchemeResponse answer) { response = std::move(answer); });
  });
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body, "failed to acquire webview reference");
  // Even this failure carries the cross-origin headers, so the page can read it.
  EXPECT_EQ(header(response, "Access-Control-Expose-Headers"), "Shell-Response");
}

TEST_F(Transport, WebviewGetsTheBridgeScriptsSchemeAndMessageHandler) {
  const auto spec = backend().webview_spec("main");
  ASSERT_TRUE(spec.has_value());
  // Presence, transport, metadata, core bundle, then the event module's script.
  ASSERT_EQ(spec->init_scripts.size(), 5u);
  EXPECT_THAT(spec->init_scripts[0], ::testing::HasSubstr("isShell"));
  // The quotes are part of the search, so the key must stand in the script as a whole string
  // literal, not inside a longer one.
  EXPECT_THAT(spec->init_scripts[1], ::testing::HasSubstr("\"" + invoke_key() + "\""));
  EXPECT_THAT(spec->init_scripts[4], ::testing::HasSubstr("__SHELL_EVENT_PLUGIN_INTERNALS__"));
  EXPECT_TRUE(spec->schemes.contains("ipc"));
  EXPECT_TRUE(static_cast<bool>(spec->on_message));
}

}  // namespace
}  // namespace velquor::bridge::testing
