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

// The game asks to sleep the rest of its 16 ms frame; the sleep may end earlier so the frame is ready
// for its place on the 60 Hz grid (see frame_pacing.h). An absolute deadline, so a signal that
// interrupts the sleep does not stretch it when resumed.
void Sleep(int milliseconds) {
  if (milliseconds <= 0) return;
  const std::int64_t end = sdl::Pacing().SleepEnd(sdl::MonotonicMicros(), milliseconds);
  const timespec deadline{time_t(end / 1000000), long(end % 1000000) * 1000};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace kit
