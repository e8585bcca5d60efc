#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "random.h"

namespace {

TEST(Random, SeedingFillsEachWordFromTwoSteps) {
  kit::Mt19937 generator;
  generator.Seed(4357u);
  // Each word: the top half of s, then of 69069 s + 1, with s advancing twice per word.
  std::uint64_t s = 4357u;
  for (int i = 0; i < kit::Mt19937::kStateSize; ++i) {
    const std::uint64_t high = (s >> 16) & 0xFFFF;
    s = (69069u * s + 1u) % 4294967296ull;
    const std::uint64_t low = (s >> 16) & 0xFFFF;
    s = (69069u * s + 1u) % 4294967296ull;
    ASSERT_EQ(generator.State()[i], (high << 16) | low) << "word " << i;
  }
  // 4357 has an empty top half; 69069 * 4357 + 1 = 0x11EFE202 gives the low half.
  EXPECT_EQ(generator.State()[0], 0x000011EFu);
}

TEST(Random, OutputMatchesStandardMersenneTwisterFromTheSameState) {
  for (std::uint32_t seed : {0u, 1u, 4357u, 0x7FFFFFFFu}) {
    kit::Mt19937 ours;
    ours.Seed(seed);
    std::stringstream state;
    for (auto word : ours.State()) state << word << ' ';
    state << kit::Mt19937::kStateSize;  // Position: the next output twists first.
    std::mt19937 standard;
    state >> standard;
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(ours.Next(), standard()) << "seed " << seed << " output " << i;
  }
}

TEST(Random, ScalesToInclusiveRange) {
  struct Case { std::uint32_t u; int n; int expected; };
  const Case cases[] = {
      {0u, 3600, 0},          {0xFFFFFFFFu, 3600, 3600}, {0x80000000u, 1, 1},
      {0x7FFFFFFFu, 1, 0},    {0xFFFFFFFFu, 0, 0},       {0x40000000u, 899, 225},
      {0xFFFFFFFFu, 900, 900}};
  for (const auto& c : cases) EXPECT_EQ(kit::ScaleToRange(c.u, c.n), c.expected) << c.u << " " << c.n;
}

}  // namespace
