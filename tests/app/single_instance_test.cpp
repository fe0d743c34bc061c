#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <string>

namespace velquor::app {
namespace {
using namespace std::chrono_literals;

// Each step says what the system answers at one attempt: "L" the lock is ours, "R" the running
// program raised its window, "-" neither (it is coming up, or ending).
TEST(SingleInstance, LockFirstThenRaiseThenWaitUntilPatienceRunsOut) {
  struct Case {
    const char* answers;
    InstanceClaim claim;
    int attempts;
  };
  const Case cases[] = {
      {"L", InstanceClaim::first, 1},
      {"R", InstanceClaim::raised_running, 1},
      // A restart: the previous program no longer raises anything, then lets go of the lock.
      {"---L", InstanceClaim::first, 4},
      // Two started at once: the first has no window yet.
      {"--R", InstanceClaim::raised_running, 3},
      {"------------------------------", InstanceClaim::gave_up, 0},
  };
  for (const Case& c : cases) {
    const std::string answers = c.answers;
    int attempt = 0;
    auto answer = [&] { return attempt < static_cast<int>(answers.size()) ? answers[attempt] : '-'; };
    auto try_lock = [&] { return answer() == 'L'; };
    auto raise = [&] {
      const bool raised = answer() == 'R';
      ++attempt;
      return raised;
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(claim_instance(try_lock, raise, 100ms, 10ms), c.claim) << c.answers;
    if (c.claim == InstanceClaim::gave_up) {
      EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms) << c.answers;
    } else {
      EXPECT_EQ(attempt + (c.claim == InstanceClaim::first ? 1 : 0), c.attempts) << c.answers;
    }
  }
}

}  // namespace
}  // namespace velquor::app
