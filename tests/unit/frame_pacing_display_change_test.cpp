// Frame pacing when the display changes under a running game: the window moves to another screen, the
// renderer's hand-over stops waiting for the vertical blank, the rate measured leaves the band that locks.
// Minutes locked to a display a little off 60 Hz come first, so any drift of the grid has grown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "frame_loop_simulation.h"

namespace {

using kit::RefreshSignal;
using namespace frame_loop_simulation;

constexpr double kGameFrameMicros = 1e6 / 60;

struct DisplayHistory {
  double hz;            // The display the game starts on...
  double minutes;       // ...for this long,
  double then_hz;       // then the window's display refreshes at this rate (0: unchanged),
  bool stops_blocking;  // or the hand-over returns at once from then on.
  int load;             // kLoads
};

const DisplayHistory kHistories[] = {
    {60.05, 20, 75, false, 1},
    {60.25, 10, 75, false, 0},
    {60, 5, 144, false, 1},
    {59.94, 5, 120, false, 2},  // Refreshes half the time apart: a step of one looks like half a refresh.
    {59.94, 20, 50, false, 2},
    {60.25, 10, 60.45, false, 0},  // A little outside the band, above...
    {59.94, 10, 59.6, false, 1},   // ...and below.
    {75, 5, 60.05, false, 0},      // Onto a screen the game can lock to.
    {60.05, 20, 0, true, 1},
    {60.25, 10, 0, true, 2},
};

bool LocksTo(double hz) { return std::abs(hz - 60) / 60 <= 0.005; }

std::string Describe(const DisplayHistory& history, RefreshSignal signal) {
  char then[40] = "the hand-over stops blocking";
  if (!history.stops_blocking) std::snprintf(then, sizeof then, "%g Hz", history.then_hz);
  char text[160];
  std::snprintf(text, sizeof text, "%g Hz for %g min, then %s (%s, %s)", history.hz, history.minutes, then,
                signal == RefreshSignal::kBlocking ? "blocking hand-over" : "refresh callbacks",
                kLoads[history.load].name);
  return text;
}

// Over the frames first on screen within [from, to): one frame per display refresh when `locked`, else
// 60 game frames a second within 0.2 %.
void ExpectPace(const Visit& run, const Display& display, std::int64_t from, std::int64_t to, bool locked,
                const std::string& where) {
  const auto first = std::lower_bound(run.on_screen.begin(), run.on_screen.end(), from) - run.on_screen.begin();
  const auto end = std::lower_bound(run.on_screen.begin(), run.on_screen.end(), to) - run.on_screen.begin();
  ASSERT_GT(end - first, 60 * 50) << where;
  if (locked) {
    int refreshes_not_one = 0;
    for (auto f = first; f + 1 < end; ++f)
      if (display.Index(run.on_screen[f + 1]) - display.Index(run.on_screen[f]) != 1) ++refreshes_not_one;
    EXPECT_EQ(refreshes_not_one, 0) << where;
  } else {
    const double per_frame = double(run.on_screen[end - 1] - run.on_screen[first]) / double(end - 1 - first);
    EXPECT_NEAR(per_frame / kGameFrameMicros, 1.0, 0.002) << where << ": " << 1e6 / per_frame << " frames a second";
  }
}

TEST(FramePacing, AChangeOfDisplayNeitherFreezesNorBreaksThePace) {
  std::uint32_t seed = 100;
  for (const DisplayHistory& history : kHistories) {
    for (const RefreshSignal signal : {RefreshSignal::kBlocking, RefreshSignal::kCallbacks}) {
      if (history.stops_blocking && signal != RefreshSignal::kBlocking) continue;
      const std::string where = Describe(history, signal);
      const auto change_at = kVisitStart + std::int64_t(history.minutes * 60e6);
      Display display{history.hz, 0.37 * 1e6 / history.hz};
      if (history.then_hz > 0) display = display.ChangingAt(change_at, history.then_hz);
      Happenings happenings;
      happenings.frames = kWarmUp + int((history.minutes * 60 + 63) * 61);
      if (history.stops_blocking) happenings.blocking_stops_at = change_at;
      const Visit run = Simulate(signal, display, kLoads[history.load], seed++, happenings);

      // What the player sees: no picture held longer than two game frames once the display changed.
      const auto first_after =
          std::lower_bound(run.on_screen.begin(), run.on_screen.end(), change_at) - run.on_screen.begin();
      ASSERT_GT(first_after, 0) << where;
      std::int64_t longest_gap = 0;
      for (auto f = first_after - 1; f + 1 < std::ssize(run.on_screen); ++f)
        longest_gap = std::max(longest_gap, run.on_screen[f + 1] - run.on_screen[f]);
      EXPECT_LE(double(longest_gap), 2 * kGameFrameMicros)
          << where << ": longest gap " << longest_gap / 1000.0 << " ms";

      // The pace on either side: the minute before the change, and the minute after the model has had two
      // seconds to measure the new display, as at the start. A blocking hand-over turned off at another rate
      // sees no refreshes to lock to again; the browser's callbacks always do.
      const bool locked_before = LocksTo(history.hz);
      const bool locked_after = !history.stops_blocking && history.then_hz > 0 && LocksTo(history.then_hz) &&
                                (signal == RefreshSignal::kCallbacks || locked_before);
      ExpectPace(run, display, change_at - 60000000, change_at, locked_before, where + ", before");
      ExpectPace(run, display, change_at + 2000000, change_at + 62000000, locked_after, where + ", after");
    }
  }
}

}  // namespace
