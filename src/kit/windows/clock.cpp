// The millisecond clock and sleeping. The timer period is raised to 1 ms for the run (lifecycle.cpp),
// which makes both the clock and Sleep accurate to about a millisecond.
#include "win_backend.h"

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

// The game asks to sleep the rest of its 16 ms frame; the sleep may end earlier so the frame is ready
// for its tick on the 60 Hz grid (see frame_pacing.h).
void Sleep(int milliseconds) {
  if (milliseconds <= 0) return;
  const std::int64_t now = win::MonotonicMicros();
  const std::int64_t end = win::Pacing().SleepEnd(now, milliseconds);
  if (end - now >= 1000) ::Sleep(DWORD((end - now) / 1000));
}

}  // namespace kit
