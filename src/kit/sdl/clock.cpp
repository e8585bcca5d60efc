// The millisecond clock and sleeping: the monotonic system clock, so pacing ignores wall-clock changes.
#include <cerrno>
#include <ctime>

#include "kit.h"
#include "sdl_backend.h"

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

void Sleep(int milliseconds) {
  if (milliseconds <= 0) return;
  // An absolute deadline, so a signal that interrupts the sleep does not stretch it when resumed.
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += long(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace kit
