/*
 * Drives the URL parser through tables of inputs with the expected serialised form, origin or
 * error text, and then through pseudo-random bytes. An input is parsed alone or against an already
 * parsed base, and the result is judged mostly by its href, which must parse back to itself.
 */
#include "base/url.h"

#include <gtest/gtest.h>

#include <random>

namespace velquor::base {
namespace {

// One row of the table below; a null base means the input is parsed without one.
struct Resolved {
  const char* input;
  const char* base;
  const char* href;
};

TEST(Url, ResolvesAgainstBase) {
  // In the IPv4 row, 0x7f is 127 and the last part fills the remaining three bytes, giving
  // 127.0.0.1. In the IPv6 row the bytes 1.2 and 3.4 become the groups 102 and 304. In the drive
  // row, ".." removes x but leaves the drive C:.
  const Resolved cases[] = {
      {"../b/./c", "https://h/a/x/y", "https://h/a/b/c"},
      {"?q#f", "https://h/p", "https://h/p?q#f"},
      {"//other:8080/", "https://h/p", "https://other:8080/"},
      {"HTTPS://H:443/%7e", nullptr, "https://h/%7e"},
      {"C|/x/../y", "file:///D:/z", "file:///C:/y"},
      {"/x", "file:///D:/z", "file:///D:/x"},
      {"#frag", "mailto:a@b", "mailto:a@b#frag"},
      {"https://[::ffff:1.2.3.4]/", nullptr, "https://[::ffff:102:304]/"},
      {"http://0x7f.1/", nullptr, "http://127.0.0.1/"},
      {"https://münchen.example/", nullptr, "https://xn--mnchen-3ya.example/"},
      {"sc://Host/a b", nullptr, "sc://Host/a%20b"},
      // In a special URL a backslash ends the authority as "/" does.
      {"https://h\\evil.example/p", nullptr, "https://h/evil.example/p"},
      {"https://user@h\\@evil.example/", nullptr, "https://user@h/@evil.example/"},
      {"\\\\other\\x", "https://h/p", "https://other/x"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that no row inherits the base of the one before.
    std::optional<Url> base;
    if (c.base) base = *parse_url(c.base);
    auto url = parse_url(c.input, base ? &*base : nullptr);
    ASSERT_TRUE(url) << c.input << ": " << url.error();
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
}

TEST(Url, EncodesBracesInPathButNotInQuery) {
  auto url = parse_url("https://h/{{target}}?current={{current_version}}");
  ASSERT_TRUE(url);
  // The path and the query escape different sets of bytes, so a placeholder in braces survives as
  // written just in the query.
  EXPECT_EQ(url->path, "/%7B%7Btarget%7D%7D");
  EXPECT_EQ(url->query, "current={{current_version}}");
}

TEST(Url, Origins) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://shell.localhost/index.html", "https://shell.localhost"},
      {"http://h:8080/", "http://h:8080"},
      {"blob:https://a.example:444/uuid", "https://a.example:444"},
      {"blob:ftp://a/", "null"},
      {"file:///etc/passwd", "null"},
      {"ipc://localhost/cmd", "null"},
  };
  for (const auto& [input, origin] : cases) {
    auto url = parse_url(input);
    ASSERT_TRUE(url) << input;
    // A blob URL takes the origin of the https URL inside it, but not of an ftp one. URLs without
    // such an origin give the text "null".
    EXPECT_EQ(url->origin(), origin) << input;
  }
}

TEST(Url, RejectsMalformedInput) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "relative URL without a base"},
      {"/just/a/path", "relative URL without a base"},
      {"https://", "empty host"},
      {"https://h:65536/", "invalid port number"},
      {"https://h:12a/", "invalid port number"},
      {"https://[::1", "invalid IPv6 address"},
      {"https://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"},
      {"https://256.0.0.1/", "invalid IPv4 address"},
      {"https://a b/", "invalid domain character"},
      {"https://user@/", "empty host"},
  };
  for (const auto& [input, error] : cases) {
    auto url = parse_url(input);
    // The message may read href here, since it is built just when parsing succeeded against
    // expectation.
    ASSERT_FALSE(url) << input << " gave " << url->href();
    EXPECT_EQ(url.error(), error) << input;
  }
}

// Arbitrary bytes, URL-ish or not, end in a URL or an error, never in a crash or a hang.
TEST(Url, SurvivesArbitraryBytes) {
  // The fixed seed, with plain modulo instead of a library distribution, gives the same inputs on
  // every run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::string alphabet = "aZ09:/\\?#[]@%.-+ \t\x01\x7f\xc3\xa9\xff\xe2\x80";
  auto base = parse_url("https://h/a/b?c#d");
  ASSERT_TRUE(base);
  for (int i = 0; i < 5000; ++i) {
    std::string input = i % 2 ? "https://" : "";
    const int length = static_cast<int>(random() % 24);
    for (int j = 0; j < length; ++j) input += alphabet[random() % alphabet.size()];
    // Prefix and base vary with i modulo 2 and 3, so each run of six inputs covers every pairing
    // of them.
    auto url = parse_url(input, i % 3 ? &*base : nullptr);
    if (url) {
      // A serialised URL reads back as itself.
      auto again = parse_url(url->href());
      ASSERT_TRUE(again) << url->href();
      EXPECT_EQ(again->href(), url->href());
    }
  }
}

}  // namespace
}  // namespace velquor::base
