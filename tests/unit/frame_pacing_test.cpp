// The frame pacing model driven the way the game drives it: the game's own frame loop against a simulated
// clock and display at one rate (frame_loop_simulation.h).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "frame_loop_simulation.h"

namespace {

using kit::RefreshSignal;
using namespace frame_loop_simulation;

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
    const Visit run = Simulate(kSignals[s], Display{144, 1000}, kLoads[0], 3, {.stall_at_frame = kWarmUp + 1000});
    for (int f = kWarmUp + 1001; f + 1 < kWarmUp + kFrames; ++f)
      ASSERT_GE(run.handed[f + 1] - run.handed[f], 16666 - 4000) << kSignalNames[s] << " frame " << f;
    // The stall's half second is lost, nothing more.
    EXPECT_NEAR(run.seconds, (kFrames - 1) / 60.0 + 0.5, 0.05) << kSignalNames[s];
  }
}

}  // namespace
