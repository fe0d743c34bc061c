// Outside JSON: the same values as the reader's own parse, in linear time, and a refusal rather
// than a crash for documents nested deeper than any real one.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>

#include "base/json_input.h"

namespace velquor::base {
namespace {

// Runs body on a thread with a 1 MiB stack, the size of a Windows thread's.
void on_small_stack(const std::function<void()>& body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 1 << 20);
  pthread_t thread;
  // pthread_create takes a plain function pointer, so this lambda captures nothing and receives
  // body through data.
  auto run = [](void* data) -> void* {
    (*static_cast<const std::function<void()>*>(data))();
    return nullptr;
  };
  // The thread uses body by address, which holds because the join below keeps this call waiting
  // until the thread has ended. The const removed for the void pointer is put back inside run.
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

TEST(JsonInput, GivesTheReadersValueInOrder) {
  // The two long integers are the largest unsigned and the smallest signed 64-bit values, which a
  // detour through double would round or change in type.
  const char* cases[] = {
      "{}", "[]", "null", "true", "-0", "1.5e3", "18446744073709551615", "-9223372036854775808",
      R"("a\u00e9\ud83d\ude00")", R"({"b":1,"a":[1,{"z":null,"y":[]}],"c":"x"})",
      R"([[[[["deep"]]]],{"k":{"k":{"k":{}}}}])", " \n\t{ \"a\" : 1 } ",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto parsed = parse_json_input(text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(*parsed, Json::parse(text));
    // The printed text is compared as well, since it shows the order of the keys.
    EXPECT_EQ(parsed->dump(), Json::parse(text).dump());
  }
}

// The first text must print as {"a":3,"b":2}. In the second the repeat of "k1" comes after nine
// different keys, and its 9 must land in second place, not at the end.
TEST(JsonInput, RepeatedKeyKeepsFirstPlaceAndLastValue) {
  for (const char* text : {R"({"a":1,"b":2,"a":3})",
                           R"({"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k1":9,"k9":10})"}) {
    SCOPED_TRACE(text);
    auto parsed = parse_json_input(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->dump(), Json::parse(text).dump());
  }
}

TEST(JsonInput, RefusesMalformedText) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the length of each literal, so text after a zero byte is really passed in
  // and must be refused, not cut off. "[1e999]" is well formed but too large for a double.
  for (std::string_view text : {""sv, "{"sv, "[1,]"sv, "{\"a\"}"sv, "01"sv, "1 2"sv, "\"\\x\""sv, "[1e999]"sv, "nul"sv,
                                "\xff"sv, "{\"a\":1}\0[[["sv, "\"a\0b\""sv}) {
    SCOPED_TRACE(text);
    auto parsed = parse_json_input(text);
    ASSERT_FALSE(parsed);
    EXPECT_FALSE(parsed.error().empty());
    // The JSON library's own message prefix must not reach the caller.
    EXPECT_EQ(parsed.error().find("[json.exception"), std::string::npos) << parsed.error();
  }
}

TEST(JsonInput, DepthIsBoundedWithoutCrashingASmallStack) {
  on_small_stack([] {
    const std::size_t depth = 100000;
    for (const auto& [open, close] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
      std::string text;
      // An array level opens with "[" alone, an object level with a key as well, so both kinds of
      // nesting reach the same depth.
      for (std::size_t i = 0; i < depth; ++i) text += open == '[' ? "[" : "{\"a\":";
      text += "0";
      text.append(depth, close);
      // The deep value sits between two members of an outer object, so the refusal comes while
      // more text is still to be read.
      auto parsed = parse_json_input("{\"a\":" + text + ",\"b\":0}");
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error(), "nesting deeper than 128 levels");
    }
    // Exactly json_input_max_depth nested arrays are accepted and one more pair of brackets is
    // refused, which fixes both sides of the bound.
    std::string limit(json_input_max_depth, '[');
    limit.append(json_input_max_depth, ']');
    auto at_limit = parse_json_input(limit);
    ASSERT_TRUE(at_limit) << at_limit.error();
    // Copying and printing also go down through the levels, so they have to fit the small stack at
    // the limit too.
    Json copy = *at_limit;
    EXPECT_EQ(copy.dump(), limit);
    EXPECT_FALSE(parse_json_input("[" + limit + "]"));
  });
}

// Keys are written in descending order, so a container sorted by name would not begin with
// "k59999". Comparing each new key with all earlier ones would take about 1.8 billion comparisons
// for 60000 keys.
TEST(JsonInput, ManyKeysKeepTheirOrder) {
  std::string text = "{";
  const int keys = 60000;
  for (int i = keys - 1; i >= 0; --i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + (i ? "," : "}");
  auto parsed = parse_json_input(text);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), static_cast<std::size_t>(keys));
  EXPECT_EQ(parsed->begin().key(), "k59999");
  EXPECT_EQ((*parsed)["k0"], 0);
}

}  // namespace
}  // namespace velquor::base
