#include <gtest/gtest.h>

#include "pacing.h"

namespace {

TEST(Pacing, SleepsOnlyTheRestOfSixteenMilliseconds) {
  struct Case { int start; int now; int expected; };
  const Case cases[] = {
      {1000, 1000, 16}, {1000, 1005, 11}, {1000, 1015, 1}, {1000, 1016, 0}, {1000, 1500, 0},
      // The 31-bit clock wrapped between the two readings.
      {0x7FFFFFFA, 3, 7}, {0x7FFFFFFF, 0, 15}, {0x7FFFFFF0, 0x20, 0},
      // A clock that went backwards counts as a long frame: no sleep, never a long one.
      {1000, 999, 0}};
  for (const auto& c : cases) EXPECT_EQ(game::PacingSleepMs(c.start, c.now), c.expected) << c.start << " -> " << c.now;
}

}  // namespace
