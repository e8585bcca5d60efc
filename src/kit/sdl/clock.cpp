// The millisecond clock: the monotonic system clock, so pacing ignores wall-clock changes. The frame's
// sleep belongs to the pacing (present.cpp).
#include <ctime>

#include "kit.h"
#include "sdl/sdl_backend.h"

namespace kit::sdl {

std::int64_t MonotonicMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

}  // namespace kit::sdl

namespace kit {

int ReadClock() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t ms = std::uint64_t(now.tv_sec) * 1000 + std::uint64_t(now.tv_nsec) / 1000000;
  return int(ms & 0x7FFFFFFFu);
}

}  // namespace kit
