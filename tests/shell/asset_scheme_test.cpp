/*
 * Checks how a request for the shell scheme becomes an answer. asset_path reduces the URL to a
 * path, answer_asset_request looks that path up in an AssetTable and fills in status, body and
 * headers, and the handler wraps this for a responder callback. The tests use the embedded table
 * for the real page and a small table, compressed here with Brotli, to tell the lookup steps
 * apart.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>

#include "context/asset_table.h"
#include "shell/asset_scheme.h"

namespace velquor::shell {
namespace {

// Passed in with each request and expected back in the Access-Control-Allow-Origin header, on
// failures too.
constexpr std::string_view origin = "https://velquor.example";

// Stores text the way the embedding does; the strings live as long as the test program.
std::string_view stored(std::string_view text) {
  // The returned view points into an element of this container. A deque does not move its elements
  // when it grows at the end, so earlier views stay valid; a vector could move short strings along
  // with their bytes.
  static std::deque<std::string> store;
  std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
  // Goes in as the capacity of the buffer and comes back as the compressed length, to which the
  // string is then cut.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                                    text.size(), reinterpret_cast<const std::uint8_t*>(text.data()),
                                    &size, reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return store.emplace_back(std::move(out));
}

// The name is compared exactly, case included. A missing header gives a visible marker instead of
// an empty string, so it cannot be taken for an empty value.
std::string header(const platform::SchemeResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "<absent>";
}

struct PathCase {
  const char* url;
  const char* path;
};

TEST(AssetScheme, PathOfARequest) {
  const PathCase cases[] = {
      {"shell://localhost", "index.html"},
      {"shell://localhost/", "index.html"},
      {"shell://localhost/reports/2024", "reports/2024"},
      {"shell://localhost/reports/2024/", "reports/2024"},
      {"shell://localhost/index.html?x=1#top", "index.html"},
      {"shell://localhost/a#b?c", "a"},
      {"shell://localhost/caf%C3%A9%20menu", "café menu"},
      {"shell://localhost/bad%FF", "bad\xEF\xBF\xBD"},
      {"shell://localhost//twice", "/twice"},
      {"http://shell.localhost/index.html", "index.html"},  // not the custom-scheme form
      {"shell://localhostile/x", "ile/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_path(c.url), c.path) << c.url;
}

TEST(AssetScheme, EveryLocalPathGetsTheForwardingDocument) {
  const auto& assets = context::AssetTable::embedded();
  const auto page = assets.get("/index.html");
  ASSERT_TRUE(page.has_value());
  // Paths with no asset of their own, such as "reports/2024", fall back to "/index.html", and so
  // do the ones with dot segments, plain or escaped.
  for (const char* url : {"shell://localhost/", "shell://localhost", "shell://localhost/reports/2024",
                          "shell://localhost/index.html?x=1#top", "shell://localhost/index.html",
                          "shell://localhost/../../etc/passwd", "shell://localhost/%2e%2e/secret"}) {
    auto response = answer_asset_request(assets, origin, url);
    EXPECT_EQ(response.status, 200) << url;
    EXPECT_EQ(response.body, *page) << url;
    EXPECT_EQ(header(response, "Content-Type"), "text/html") << url;
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), origin) << url;
    EXPECT_EQ(response.headers.size(), 2u) << url;
  }
}

TEST(AssetScheme, LooksUpTheFourKeysInTurn) {
  // Each entry is reached by a different step: "/app.js" as it stands, "/reports" with ".html"
  // added, "/docs" with "/index.html" added. The last resort, "/index.html", is left out, so a
  // miss ends in status 500 with the path, without its query, in the body.
  const context::AssetTable assets({{"/app.js", stored("1;")},
                                    {"/reports.html", stored("r\n")},
                                    {"/docs/index.html", stored("d\n")}});
  // Shows first that the compressed text is read back correctly, so failures below concern the
  // lookup.
  ASSERT_EQ(assets.get("/app.js"), "1;");
  struct Case {
    const char* url;
    int status;
    const char* body;
    const char* type;
  } cases[] = {
      {"shell://localhost/app.js", 200, "1;", "text/javascript"},
      {"shell://localhost/reports", 200, "r\n", "text/html"},
      {"shell://localhost/docs/", 200, "d\n", "text/html"},
      {"shell://localhost/./docs//index.html", 200, "d\n", "text/html"},
      {"shell://localhost/missing/page?q=1", 500, "asset not found: missing/page", "text/plain"},
      {"shell://localhost/", 500, "asset not found: index.html", "text/plain"},
  };
  for (const auto& c : cases) {
    auto response = answer_asset_request(assets, origin, c.url);
    EXPECT_EQ(response.status, c.status) << c.url;
    EXPECT_EQ(response.body, c.body) << c.url;
    EXPECT_EQ(header(response, "Content-Type"), c.type) << c.url;
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), origin) << c.url;
  }
}

TEST(AssetScheme, HandlerAnswersOnceThroughTheResponder) {
  auto handler = make_asset_scheme_handler(context::AssetTable::embedded(), std::string(origin));
  int answers = 0;
  platform::SchemeResponse got;
  // The results are read straight after this call, so the handler has to answer before it returns.
  handler(platform::SchemeRequest{"GET", "shell://localhost/reports/2024", {}, {}},
          [&](platform::SchemeResponse response) {
            ++answers;
            got = std::move(response);
          });
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(got.status, 200);
}

}  // namespace
}  // namespace velquor::shell
