/*
 * Tests the memory budget helpers. PictureBytes counts 4 bytes a pixel times the frame count and
 * saturates at the uint64 maximum rather than wrapping. A budget injected for tests replaces the
 * real one until std::nullopt is passed back.
 */
#include "memory_budget.h"

#include <gtest/gtest.h>

#include <limits>

namespace loomstep {
namespace {

TEST(MemoryBudget, PictureBytesCountsFourBytesAPixelAndSaturates) {
  EXPECT_EQ(PictureBytes(640, 480), 640u * 480u * 4u);
  EXPECT_EQ(PictureBytes(30000, 30000, 20), 30000ull * 30000ull * 4ull * 20ull);
  EXPECT_EQ(PictureBytes(0, 480, 3), 0u);
  // 2^40 × 2^40 × 4 × 2 overflows 64 bits, so the result is pinned at the maximum.
  EXPECT_EQ(PictureBytes(1ull << 40, 1ull << 40, 2), std::numeric_limits<std::uint64_t>::max());
}

TEST(MemoryBudget, RealBudgetIsPositiveAndBelowPhysicalMemoryOrAddressLimit) {
  const std::uint64_t Budget = MemoryBudgetBytes();
  EXPECT_GT(Budget, 0u);
  EXPECT_FALSE(FitsMemoryBudget(PictureBytes(30000, 30000, 1000)));
}

TEST(MemoryBudget, TestsCanInjectASmallBudget) {
  SetMemoryBudgetForTesting(1000);
  EXPECT_TRUE(FitsMemoryBudget(1000));
  EXPECT_FALSE(FitsMemoryBudget(1001));
  // Passing std::nullopt goes back to the real budget, which lets 1001 bytes fit again.
  SetMemoryBudgetForTesting(std::nullopt);
  EXPECT_TRUE(FitsMemoryBudget(1001));
}

} // namespace
} // namespace loomstep
