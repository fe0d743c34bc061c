// Random bytes from the system's generator, the same contract on every system.
#include <gtest/gtest.h>

#include "os/random.h"

namespace velquor::os {
namespace {

TEST(Random, GivesTheBytesAskedFor) {
  auto a = random_bytes(32);
  auto b = random_bytes(32);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(random_bytes(0).value(), "");
  EXPECT_EQ(random_bytes(1 << 20).value().size(), 1u << 20);
}

}  // namespace
}  // namespace velquor::os
