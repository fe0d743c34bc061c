#include <gtest/gtest.h>

#include <algorithm>

#include "base/z85.h"
#include "bridge/invoke_key.h"

namespace velquor::bridge {
namespace {

TEST(InvokeKey, TwentyZ85CharactersFreshForEveryRun) {
  auto first = make_invoke_key();
  auto second = make_invoke_key();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 20u);
  EXPECT_TRUE(std::all_of(first->begin(), first->end(), base::is_z85_char)) << *first;
  // Z85 holds neither quote nor backslash, so the key sits in a script literal as it is.
  EXPECT_EQ(first->find_first_of("\"'\\"), std::string::npos);
  EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace velquor::bridge
