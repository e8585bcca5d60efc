// The game's own frame loop (integer-millisecond clock reads, the game's sleep, present, the pump) driving
// the frame pacing model against a simulated clock and display, the way each backend drives it.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "frame_pacing.h"

namespace frame_loop_simulation {

struct Load {
  const char* name;
  double work_min_ms, work_max_ms;  // The game's frame work.
  double input_max_ms;              // The pump's input handling after each present.
  double overshoot_max_ms;          // How late a sleep ends.
};

extern const Load kLoads[3];  // light, busy, heavy

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// A display refreshing at `hz`, its first refresh at `phase_us`; it may change its rate during a visit.
struct Display {
  double hz;
  double phase_us;
  std::int64_t change_index = kNever;  // From this refresh on...
  std::int64_t change_time = kNever;   // (at this time)
  double then_hz = 0;                  // ...it refreshes at this rate.

  // The same display refreshing at `new_hz` from its first refresh at or after `time` on: the window
  // moved to another screen, or the screen's mode changed.
  Display ChangingAt(std::int64_t time, double new_hz) const;

  double Period() const { return 1e6 / hz; }
  std::int64_t At(std::int64_t index) const;
  // The first refresh at or after `time`.
  std::int64_t Index(std::int64_t time) const;
  std::int64_t AtOrAfter(std::int64_t time) const { return At(Index(time)); }
};

struct Visit {
  std::vector<std::int64_t> on_screen;  // Per game frame: the display refresh that first shows it.
  std::vector<std::int64_t> handed;     // Per game frame: when it was handed over.
  double seconds = 0;                   // From the first measured frame's refresh to the last's.
};

constexpr int kWarmUp = 120;   // The title's first two seconds: the browser measures its display.
constexpr int kFrames = 3600;  // One visit.
// Every visit starts just before the 31-bit millisecond clock wraps, so each one crosses the wrap.
constexpr std::int64_t kVisitStart = (std::int64_t{0x7FFFFFFF} - 20000) * 1000;

struct Happenings {
  int frames = kWarmUp + kFrames;
  std::int64_t stall_at_frame = -1;        // A debugger, say: half a second lost.
  std::int64_t blocking_stops_at = kNever;  // From then on a blocking hand-over returns at once.
};

// One visit of the game's frame loop on a platform with `signal`.
Visit Simulate(kit::RefreshSignal signal, const Display& display, const Load& load, std::uint32_t seed,
               const Happenings& happenings = {});

}  // namespace frame_loop_simulation
