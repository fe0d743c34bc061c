// Events: names, listener matching, listen/emit through the page's commands, window events.
#include <gmock/gmock.h>

#include "bridge/events.h"
#include "bridge/invoke_key.h"
#include "base/z85.h"
#include "bridge_app.h"

namespace velquor::bridge::testing {
namespace {

using ::testing::HasSubstr;

// Beyond ASCII, letters, digits, number signs and some vowel signs of other scripts are accepted,
// while punctuation, symbols and emoji are not. Malformed UTF-8 is refused as well, so an overlong
// "/" does not pass as the permitted "/". The empty name is valid.
TEST(EventName, Table) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"shell://close-requested", true},
      {"a-b/c:d_e09", true},
      {"\xd8\xaa\xd8\xad\xd8\xaf\xd9\x8a\xd8\xab", true},          // Arabic letters
      {"\xd9\xa1\xd9\xa2\xd9\xa3", true},                          // Arabic-Indic digits
      {"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", true},  // Cyrillic
      {"\xe6\x9b\xb4\xe6\x96\xb0", true},                          // CJK
      {"caf\xc3\xa9", true},
      {"\xea\xa6\x97\xea\xa6\xae", true},              // Javanese letters
      {"\xea\xa7\x91\xea\xa7\x92", true},              // Javanese digits
      {"\xe1\xac\xa9\xe1\xac\xae\xe1\xac\xb6", true},  // Balinese letters and a vowel sign
      {"\xe1\xb2\x90\xe1\xb2\x91\xe1\xb2\x92", true},  // Georgian Mtavruli
      {"\xe2\x85\xa3\xc2\xb2", true},                  // Roman numeral four, superscript two
      {"\xe0\xa5\xb0", false},                          // Devanagari abbreviation sign
      {"\xe0\xab\xb1", false},                          // Gujarati rupee sign
      {"\xe0\xaf\xb3", false},                          // Tamil day sign
      {"\xf0\x90\x84\x80", false},                      // Aegean word separator line
      {"a.b", false},
      {"a b", false},
      {"a'b", false},
      {"\xd8\x8c", false},          // Arabic comma
      {"\xe2\x80\x8b", false},      // zero-width space
      {"\xf0\x9f\x98\x80", false},  // emoji
      {"\xc3", false},              // cut UTF-8
      {"\xc0\xaf", false},          // overlong "/"
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(is_valid_event_name(name), valid) << name;
}

// An emit to any reaches every kind of listener tried here, and a listener on any hears an emit to
// a window. any_label on either side matches a window, web view or webview window of the same
// label, but not the app. Otherwise kind and label must both agree, so window "main" does not
// reach web view "main". Labels are case-sensitive.
TEST(EventTarget, MatchingTable) {
  using T = EventTarget;
  // The direction matters when reading a row: emitted is the target named by the sender, listener
  // the one given at registration.
  struct Case {
    T emitted;
    T listener;
    bool reaches;
  };
  const Case cases[] = {
      {T::any(), T::app(), true},
      {T::any(), T::webview("x"), true},
      {T::window("main"), T::any(), true},
      {T::window("main"), T::any_label("main"), true},
      {T::window("main"), T::window("main"), true},
      {T::window("main"), T::webview("main"), false},
      {T::window("main"), T::window("other"), false},
      {T::window("main"), T::app(), false},
      {T::webview("main"), T::webview("main"), true},
      {T::webview("main"), T::any_label("main"), true},
      {T::webview("main"), T::webview_window("main"), false},
      {T::webview_window("main"), T::webview_window("main"), true},
      {T::webview_window("main"), T::any_label("main"), true},
      {T::any_label("main"), T::window("main"), true},
      {T::any_label("main"), T::webview("main"), true},
      {T::any_label("main"), T::webview_window("main"), true},
      {T::any_label("main"), T::any_label("main"), true},
      {T::any_label("main"), T::app(), false},
      {T::any_label("main"), T::window("Main"), false},
      {T::app(), T::app(), true},
      {T::app(), T::window("main"), false},
  };
  for (const auto& c : cases) {
    // Both targets are printed as JSON, so a failure names the row without a separate description.
    EXPECT_EQ(listener_matches(c.emitted, c.listener), c.reaches)
        << c.emitted.to_json() << " -> " << c.listener.to_json();
  }
}

// A kind that names something needs a label, and App does without one. A missing label and an
// unknown kind give different errors.
TEST(EventTarget, Decoding) {
  EXPECT_EQ(*ArgDecoder<EventTarget>::decode(Json::parse(R"({"kind":"Window","label":"main"})")),
            EventTarget::window("main"));
  EXPECT_EQ(*ArgDecoder<EventTarget>::decode(Json::parse(R"({"kind":"App"})")), EventTarget::app());
  EXPECT_EQ(ArgDecoder<EventTarget>::decode(Json::parse(R"({"kind":"Window"})")).error(), "missing field `label`");
  EXPECT_THAT(ArgDecoder<EventTarget>::decode(Json::parse(R"({"kind":"Nope"})")).error(),
              HasSubstr("unknown variant `Nope`"));
}

TEST(InvokeKey, TwentyZ85Characters) {
  auto first = make_invoke_key();
  auto second = make_invoke_key();
  // Fatal, because the lines below dereference both results.
  ASSERT_TRUE(first && second);
  // Z85 writes four bytes as five characters, so twenty characters carry 16 bytes.
  EXPECT_EQ(first->size(), 20u);
  for (char c : *first) EXPECT_TRUE(base::is_z85_char(c)) << c;
  // Two calls must differ; a constant key would pass the checks on length and alphabet.
  EXPECT_NE(*first, *second);
}

using Events = BridgeApp;

constexpr const char* run_reply = "window.__SHELL_INTERNALS__.runReply([";

TEST_F(Events, ListenRegistersThenEmitsDeliverToMatchingListeners) {
  // Registers a listener as the page does and returns the id from the answer. That id names the
  // listener in deliveries and in unlisten, while handler is the page's own number for its
  // callback.
  auto listen = [&](const char* event, const Json& target, int handler) {
    const std::size_t from = script_count();
    const Json body = {{"event", event}, {"target", target}, {"handler", handler}};
    auto response = answer("plugin:event|listen", local_page, body.dump());
    EXPECT_EQ(header(response, "Shell-Response"), "ok") << response.body;
    // Waiting for the registration script here keeps it out of the counts taken later; otherwise
    // an emit could pick it up as its delivery script.
    const auto registration = scripts_after(from, 1);
    EXPECT_THAT(registration[0], HasSubstr(std::to_string(handler)));
    return std::stoul(response.body);
  };
  const auto any_label = listen("ping", {{"kind", "AnyLabel"}, {"label", "main"}}, 100);
  const auto webview = listen("ping", {{"kind", "Webview"}, {"label", "main"}}, 101);
  const auto app_listener = listen("ping", {{"kind", "App"}}, 102);

  // Emits through the page's command and returns the first script evaluated afterwards, which
  // carries the event and the ids of the listeners it is meant for.
  auto emitted_ids = [&](const char* command, const Json& body) {
    const std::size_t from = script_count();
    EXPECT_EQ(answer(command, local_page, body.dump()).body, "null");
    return scripts_after(from, 1)[0];
  };
  const std::string to_window = emitted_ids(
      "plugin:event|emit_to", {{"target", {{"kind", "Window"}, {"label", "main"}}}, {"event", "ping"}, {"payload", 7}});
  // Of the three listeners just the AnyLabel one matches window "main"; the web view of the same
  // label and the app listener are left out, as in the matching table.
  EXPECT_THAT(to_window, HasSubstr("{ event: 'ping', payload: 7 }, [" + std::to_string(any_label) + "]"));
  const std::string to_all = emitted_ids("plugin:event|emit", {{"event", "ping"}});
  // Without a target the event goes to all three, with ids in the order of registration, and a
  // payload left out arrives as null.
  EXPECT_THAT(to_all, HasSubstr("payload: null }, [" + std::to_string(any_label) + "," + std::to_string(webview) +
                                    "," + std::to_string(app_listener) + "]"));

  // After unlisten the web view still gets the delivery script, with no ids.
  for (auto id : {any_label, webview, app_listener}) {
    answer("plugin:event|unlisten", local_page, Json{{"event", "ping"}, {"eventId", id}}.dump());
  }
  // The empty list shows that all three ids were removed, whatever kind of target each had.
  EXPECT_THAT(emitted_ids("plugin:event|emit", {{"event", "ping"}}), HasSubstr("payload: null }, []"));
}

TEST_F(Events, WindowEventsReachTheWindowsListenersAndKeepItOpen) {
  // Taken before any listener exists, so that the true result below can be put down to the
  // registration.
  EXPECT_FALSE(page_handles_close(app(), "main"));
  const Json close_listener = {{"event", "shell://close-requested"}, {"target", {{"kind", "Window"}, {"label", "main"}}},
                               {"handler", 1}};
  const Json resize_listener = {{"event", "shell://resize"}, {"target", {{"kind", "Any"}}}, {"handler", 2}};
  std::size_t from = script_count();
  answer("plugin:event|listen", local_page, close_listener.dump());
  answer("plugin:event|listen", local_page, resize_listener.dump());
  // Both registration scripts must have arrived before from is taken again, or one of them would
  // be read as the resize event.
  scripts_after(from, 2);  // the two registrations
  // SetUp hands this same function to the application, which consults it to learn whether the page
  // deals with a close request itself.
  EXPECT_TRUE(page_handles_close(app(), "main"));

  from = script_count();
  platform::WindowEvent resize{platform::WindowEventKind::resized, "main"};
  resize.size = {640, 480};
  backend().send_window_event(resize);
  // The size given to the backend comes out as the payload, and a listener on any target receives
  // it.
  EXPECT_THAT(scripts_after(from, 1)[0], HasSubstr("event: 'shell://resize', payload: {\"width\":640,\"height\":480}"));

  from = script_count();
  backend().send_window_event({platform::WindowEventKind::close_requested, "main"});
  EXPECT_THAT(scripts_after(from, 1)[0], HasSubstr("event: 'shell://close-requested', payload: null"));
  // The page was told of the request and has a listener for it, so the window must still be there.
  EXPECT_EQ(backend().window_labels(), std::vector<std::string>{"main"});
}

// listen answers with an id only once its registration script is on its way to a living web view.
TEST_F(Events, ListenIsRefusedWhenItsRegistrationCanNeverRun) {
  // Calls the event module directly, which lets the test name a caller that has no web view; a
  // request sent through the backend needs a real one.
  auto listen_from = [&](const runtime::WebviewRef& caller) -> std::string {
    // Shared with the resolver's callback, so the promise still exists if an answer comes after
    // this function has given up waiting.
    auto reply = std::make_shared<std::promise<runtime::BridgeReply>>();
    auto answered = reply->get_future();
    runtime::Invocation invocation{caller,
                                   "listen",
                                   Json{{"event", "ping"}, {"target", {{"kind", "Any"}}}, {"handler", 5}},
                                   {},
                                   std::nullopt,
                                   runtime::Resolver([reply](runtime::BridgeReply r) { reply->set_value(std::move(r)); })};
    // The value true says the module knew the command; whether it succeeded is told by the reply
    // alone.
    EXPECT_EQ(app().modules().handle("event", invocation), std::optional<bool>(true));
    if (answered.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return "no answer";
    const auto r = answered.get();
    // Success and failure are folded into one string, with "ok " in front of a success, so one
    // comparison checks both outcome and text.
    return r.ok ? "ok " + r.body.data : r.failure.get<std::string>();
  };
  EXPECT_EQ(listen_from({"gone", "gone"}), "webview not found");
  // A refused listen must leave nothing behind, or later emits would list an id whose handler was
  // not registered in a page.
  EXPECT_TRUE(EventRegistry::of(app())->deliveries("ping", EventTarget::any()).empty());
  // A call that arrives in the loop's last turn, after the loop was told to stop.
  const std::size_t scripts = script_count();
  std::string last_turn;
  // Stopping first and listening in the same turn recreates the case where a script could still be
  // queued but would not run. The wait inside listen_from blocks the loop's own thread, so the
  // answer must not depend on a later turn. last_turn is read right after, which relies on
  // run_on_loop returning once the closure is done.
  backend().run_on_loop([&] {
    backend().stop_loop(0);
    last_turn = listen_from({"main", "main"});
  });
  EXPECT_EQ(last_turn, "failed to send message to the event loop");
  EXPECT_TRUE(EventRegistry::of(app())->deliveries("ping", EventTarget::any()).empty());
  // No script may have slipped through either, so the page does not hold a handler the registry
  // has dropped.
  EXPECT_EQ(script_count(), scripts);
}

TEST_F(Events, ShellEmitChecksTheName) {
  // Emits from the program's side, which does not pass through the page's commands, so the name
  // has to be checked here too.
  auto emitted = emit(app(), "bad name", nullptr);
  // Fatal, since error() may be read just when the call failed.
  ASSERT_FALSE(emitted);
  EXPECT_EQ(emitted.error().text, "only alphanumeric, '-', '/', ':', '_' permitted for event names: bad name");
}

}  // namespace
}  // namespace velquor::bridge::testing
