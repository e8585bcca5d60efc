/*
 * One file-wide generator serves RandomInt: seeding fills its state, and draws renew it a block at
 * a time. Until SeedRandom runs the state is all zeros and every draw gives 0.
 */
#include "random.h"

#include "backend_support.h"
#include "kit.h"

namespace kit {

void Mt19937::Seed(std::uint32_t s) {
  for (auto& word : state_) {
    word = s & 0xFFFF0000u;
    s = 69069u * s + 1u;
    word |= s >> 16;
    s = 69069u * s + 1u;
  }
  index_ = kStateSize;
}

void Mt19937::Twist() {
  constexpr int kM = 397;
  for (int i = 0; i < kStateSize; ++i) {
    const std::uint32_t y = (state_[i] & 0x80000000u) | (state_[(i + 1) % kStateSize] & 0x7FFFFFFFu);
    // From i = 227 the index wraps onto words already renewed in this pass, so order matters.
    state_[i] = state_[(i + kM) % kStateSize] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
  }
  index_ = 0;
}

std::uint32_t Mt19937::Next() {
  if (index_ >= kStateSize) Twist();
  std::uint32_t y = state_[index_++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

int ScaleToRange(std::uint32_t u, int n) {
  // Widening before the + 1 keeps n = INT_MAX from overflowing; u = 0x80000000, n = 9 gives 5.
  return static_cast<int>((static_cast<std::uint64_t>(u) * (static_cast<std::uint64_t>(n) + 1)) >> 32);
}

namespace {
Mt19937 generator;
}

void SeedRandom(std::uint32_t seed) { generator.Seed(seed); }

int RandomInt(int n) { return n < 0 ? 0 : ScaleToRange(generator.Next(), n); }

}  // namespace kit
