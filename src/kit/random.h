// The kit's MT19937 generator and its seeding, kept apart so tests can compare its state.
#pragma once

#include <array>
#include <cstdint>

namespace kit {

class Mt19937 {
 public:
  static constexpr int kStateSize = 624;

  // Fills each state word as: upper 16 bits from the top half of s, s = 69069 s + 1,
  // lower 16 bits from the top half of s, s = 69069 s + 1.
  void Seed(std::uint32_t s);
  std::uint32_t Next();
  const std::array<std::uint32_t, kStateSize>& State() const { return state_; }

 private:
  void Twist();
  std::array<std::uint32_t, kStateSize> state_{};
  int index_ = kStateSize;
};

// 0..n inclusive from one output u, as floor(u * (n + 1) / 2^32).
int ScaleToRange(std::uint32_t u, int n);

}  // namespace kit
