// The millisecond clock; the frame's sleep belongs to the pacing (present.cpp). The timer period is raised to 1 ms for the run (lifecycle.cpp),
// which makes both the clock and Sleep accurate to about a millisecond.
#include "windows/win_backend.h"

namespace kit::win {

std::int64_t MonotonicMicros() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return std::int64_t(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return std::int64_t(now.QuadPart / frequency * 1000000 + now.QuadPart % frequency * 1000000 / frequency);
}

}  // namespace kit::win

namespace kit {

int ReadClock() { return int(timeGetTime() & 0x7FFFFFFFu); }  // Milliseconds since system start.

}  // namespace kit
