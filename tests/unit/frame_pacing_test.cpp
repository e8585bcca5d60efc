// The frame pacing model driven the way the game drives it: the game's own frame loop (integer-millisecond
// clock reads, the game's sleep, present, the pump) against a simulated clock and display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "frame_pacing.h"
#include "pacing.h"

namespace {

using kit::FramePacing;
using kit::RefreshSignal;

struct Load {
  const char* name;
  double work_min_ms, work_max_ms;  // The game's frame work.
  double input_max_ms;              // The pump's input handling after each present.
  double overshoot_max_ms;          // How late a sleep ends.
};

// A display refreshing at `hz`, its first refresh at `phase_us`.
struct Display {
  double hz;
  double phase_us;
  double Period() const { return 1e6 / hz; }
  std::int64_t At(std::int64_t index) const { return std::llround(phase_us + double(index) * Period()); }
  // The first refresh at or after `time`.
  std::int64_t Index(std::int64_t time) const {
    auto index = std::int64_t(std::floor((double(time) - phase_us) / Period()));
    while (At(index) < time) ++index;
    while (At(index - 1) >= time) --index;
    return index;
  }
  std::int64_t AtOrAfter(std::int64_t time) const { return At(Index(time)); }
};

struct Visit {
  std::vector<std::int64_t> on_screen;  // Per game frame: the display refresh that first shows it.
  std::vector<std::int64_t> handed;     // Per game frame: when it was handed over.
  double seconds = 0;                   // From the first measured frame's refresh to the last's.
};

constexpr int kWarmUp = 120;    // The title's first two seconds: the browser measures its display.
constexpr int kFrames = 3600;  // One visit.

// One visit of the game's frame loop on a platform with `signal`.
Visit Simulate(RefreshSignal signal, const Display& display, const Load& load, std::uint32_t seed,
             std::int64_t stall_at_frame = -1) {
  std::mt19937 random(seed);
  auto ms_between = [&](double low, double high) {
    return std::int64_t(std::uniform_real_distribution<double>(low, high)(random) * 1000);
  };
  // Start just before the 31-bit millisecond clock wraps, so every visit crosses the wrap.
  std::int64_t now = (std::int64_t{0x7FFFFFFF} - 20000) * 1000;
  auto clock_ms = [&] { return int((now / 1000) & 0x7FFFFFFF); };
  FramePacing pacing;
  // A system reports a whole number of hertz; the browser reports nothing.
  pacing.Start(signal, signal == RefreshSignal::kCallbacks ? 0 : std::round(display.hz));
  std::int64_t refreshes_noted = display.Index(now);
  auto note_refreshes_until = [&](std::int64_t time) {  // The browser records every animation frame.
    for (; display.At(refreshes_noted) <= time; ++refreshes_noted) pacing.NoteRefresh(display.At(refreshes_noted));
  };
  auto sleep_until = [&](std::int64_t end) {
    if (end > now) now = end + ms_between(0, load.overshoot_max_ms);
  };

  Visit run;
  for (int frame = 0; frame < kWarmUp + kFrames; ++frame) {
    const int frame_start_ms = clock_ms();
    now += ms_between(load.work_min_ms, load.work_max_ms);
    if (frame == stall_at_frame) now += 500000;  // A debugger, say.
    if (const int sleep_ms = game::PacingSleepMs(frame_start_ms, clock_ms()); sleep_ms > 0) {
      if (signal == RefreshSignal::kCallbacks) note_refreshes_until(now);
      sleep_until(pacing.SleepEnd(now, sleep_ms));
    }
    std::int64_t shown_at = 0;
    const FramePacing::Mode mode = pacing.CurrentMode();
    if (signal == RefreshSignal::kCallbacks && mode != FramePacing::Mode::kTimer) {
      note_refreshes_until(now);
      while (!pacing.ShowNow(now)) {
        now = display.At(display.Index(now + 1));  // The next animation frame's callback.
        note_refreshes_until(now);
      }
      // Drawn in a callback, or between two: on screen at that refresh, or the next.
      run.on_screen.push_back(display.AtOrAfter(now));
      shown_at = now;
      now += 50;
    } else if (signal == RefreshSignal::kBlocking && mode == FramePacing::Mode::kLocked) {
      const std::int64_t refresh = display.AtOrAfter(now);  // The hand-over waits for the refresh.
      run.on_screen.push_back(refresh);
      now = refresh + 30;
      pacing.NoteRefresh(refresh);
      shown_at = now;
    } else {
      // Shown at once; the display picks up the newest frame at its next refresh.
      const std::int64_t show = pacing.ShowTime(now);
      if (show > now) now = show + ms_between(0, 0.05);  // The kit's precise wait.
      run.on_screen.push_back(display.AtOrAfter(now));
      shown_at = now;
    }
    run.handed.push_back(shown_at);
    pacing.FrameShown(shown_at);
    now += ms_between(0, load.input_max_ms);
  }
  run.seconds = double(run.on_screen.back() - run.on_screen[kWarmUp]) / 1e6;
  return run;
}

const Load kLoads[] = {
    {"light", 0.1, 1.0, 0.5, 2.0},
    {"busy", 3.0, 9.0, 4.0, 2.0},
    {"heavy", 12.0, 14.0, 0.5, 2.0},
};
const double kRates[] = {50, 59.94, 60, 75, 100, 120, 144, 165, 240};
const RefreshSignal kSignals[] = {RefreshSignal::kNone, RefreshSignal::kBlocking, RefreshSignal::kCallbacks};
const char* const kSignalNames[] = {"no refresh signal", "blocking hand-over", "refresh callbacks"};

TEST(FramePacing, SixtyGameFramesASecondOnEveryDisplay) {
  std::uint32_t seed = 1;
  for (int s = 0; s < 3; ++s) {
    for (const double hz : kRates) {
      for (const Load& load : kLoads) {
        const RefreshSignal signal = kSignals[s];
        const Display display{hz, 0.37 * 1e6 / hz};
        const Visit run = Simulate(signal, display, load, seed++);
        const std::string where = std::string(kSignalNames[s]) + ", " + std::to_string(hz) + " Hz, " + load.name;
        const bool locks = signal != RefreshSignal::kNone && std::abs(hz - 60) / 60 <= 0.005;
        // Locked to the display, a game second is its 60 refreshes: at 59.94 Hz a visit lasts 60.06 s.
        const double expected_seconds = (kFrames - 1) / (locks ? hz : 60.0);
        EXPECT_NEAR(run.seconds / expected_seconds, 1.0, 0.002) << where << ": " << run.seconds << " s";

        const double per_frame = hz / 60;
        int wrong_holds = 0;
        for (int f = kWarmUp; f + 1 < kWarmUp + kFrames; ++f) {
          const double held = double(run.on_screen[f + 1] - run.on_screen[f]) / display.Period();
          if (hz >= 59.9 && (locks || hz >= 60)) {
            // Every refresh a new frame at 60 Hz; each frame held for the whole refreshes nearest r/60.
            const double rounded = std::round(held);
            if (std::abs(held - rounded) > 0.01 || rounded < std::floor(per_frame) - 1e-9 ||
                rounded > std::ceil(per_frame) + 1e-9)
              ++wrong_holds;
          } else if (hz < 59.9) {
            // Slower than the game: each refresh shows the newest frame handed over before it, none is queued.
            if (run.on_screen[f + 1] < run.on_screen[f] || run.on_screen[f] < run.handed[f] ||
                (f + 1 < kWarmUp + kFrames - 1 && run.handed[f + 1] <= run.on_screen[f] && run.on_screen[f + 1] != run.on_screen[f]))
              ++wrong_holds;
          }
        }
        EXPECT_EQ(wrong_holds, 0) << where;
      }
    }
  }
}

TEST(FramePacing, WithoutARefreshSignalAtSixtyHertzEveryRefreshShowsANewFrame) {
  const Display display{60, 0.37 * 1e6 / 60};
  for (const Load& load : kLoads) {
    const Visit run = Simulate(RefreshSignal::kNone, display, load, 7);
    for (int f = kWarmUp; f + 1 < kWarmUp + kFrames; ++f)
      ASSERT_EQ(display.Index(run.on_screen[f + 1]) - display.Index(run.on_screen[f]), 1) << load.name << " frame " << f;
  }
}

TEST(FramePacing, AfterAStallTheGridStartsAfreshWithoutCatchingUp) {
  for (int s = 0; s < 3; ++s) {
    const Visit run = Simulate(kSignals[s], Display{144, 1000}, kLoads[0], 3, kWarmUp + 1000);
    for (int f = kWarmUp + 1001; f + 1 < kWarmUp + kFrames; ++f)
      ASSERT_GE(run.handed[f + 1] - run.handed[f], 16666 - 4000) << kSignalNames[s] << " frame " << f;
    // The stall's half second is lost, nothing more.
    EXPECT_NEAR(run.seconds, (kFrames - 1) / 60.0 + 0.5, 0.05) << kSignalNames[s];
  }
}

}  // namespace
