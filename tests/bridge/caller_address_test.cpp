#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/url.h"
#include "bridge/caller_address.h"

namespace velquor::bridge {
namespace {

// The parse kept for the last address must never answer for another: every address in turn,
// repeated, alternating and unparseable, reads exactly as base::parse_url reads it.
TEST(CallerAddress, ReadsEveryAddressAsTheUrlParserDoes) {
  const std::vector<std::string> addresses = {
      "https://127.0.0.1:47321/dashboard", "https://127.0.0.1:47321/dashboard", "shell://localhost",
      "null", "https://127.0.0.1:47321/dashboard", "", "https://127.0.0.1:47321/dashboard#x",
      "http://[::1]:8080/a?b", "null", "shell://localhost/"};
  for (const auto& address : addresses) {
    SCOPED_TRACE(address);
    const auto expected = base::parse_url(address);
    const auto read = parse_caller_address(address);
    ASSERT_EQ(read.has_value(), expected.has_value());
    if (expected) {
      EXPECT_EQ(read->href(), expected->href());
      EXPECT_EQ(read->origin(), expected->origin());
    } else {
      EXPECT_EQ(read.error(), expected.error());
    }
  }
}

// Requests with large bodies are read on workers while the window's thread reads messages.
TEST(CallerAddress, ThreadsReadingDifferentAddressesEachGetTheirOwn) {
  const std::vector<std::string> addresses = {"https://a.example/", "shell://localhost/", "http://b.example:81/"};
  std::vector<std::thread> threads;
  std::vector<int> wrong(addresses.size(), 0);
  for (std::size_t t = 0; t < addresses.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (parse_caller_address(addresses[t])->href() != addresses[t]) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(addresses.size(), 0));
}

// The process may end while a worker still reads a request's origin: nothing it reads may have been
// destroyed by then (the sanitizer build aborts the child on such a read).
TEST(CallerAddressDeathTest, AWorkerReadingWhileTheProcessExitsReadsNothingDestroyed) {
  EXPECT_EXIT(
      {
        std::thread([] {
          for (int i = 0;; ++i) parse_caller_address(i % 2 ? "https://a.example/" : "shell://localhost/");
        }).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velquor::bridge
