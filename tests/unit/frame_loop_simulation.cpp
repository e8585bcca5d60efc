#include "frame_loop_simulation.h"

#include <cmath>
#include <random>

#include "pacing.h"

namespace frame_loop_simulation {

using kit::FramePacing;
using kit::RefreshSignal;

const Load kLoads[3] = {
    {"light", 0.1, 1.0, 0.5, 2.0},
    {"busy", 3.0, 9.0, 4.0, 2.0},
    {"heavy", 12.0, 14.0, 0.5, 2.0},
};

Display Display::ChangingAt(std::int64_t time, double new_hz) const {
  Display changed = *this;
  changed.change_index = Index(time);
  changed.change_time = At(changed.change_index);
  changed.then_hz = new_hz;
  return changed;
}

std::int64_t Display::At(std::int64_t index) const {
  if (index >= change_index) return change_time + std::llround(double(index - change_index) * 1e6 / then_hz);
  return std::llround(phase_us + double(index) * Period());
}

std::int64_t Display::Index(std::int64_t time) const {
  auto index = time >= change_time
                   ? change_index + std::int64_t(std::floor(double(time - change_time) * then_hz / 1e6))
                   : std::int64_t(std::floor((double(time) - phase_us) / Period()));
  while (At(index) < time) ++index;
  while (At(index - 1) >= time) --index;
  return index;
}

Visit Simulate(RefreshSignal signal, const Display& display, const Load& load, std::uint32_t seed,
               const Happenings& happenings) {
  std::mt19937 random(seed);
  auto ms_between = [&](double low, double high) {
    return std::int64_t(std::uniform_real_distribution<double>(low, high)(random) * 1000);
  };
  std::int64_t now = kVisitStart;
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
  for (int frame = 0; frame < happenings.frames; ++frame) {
    const int frame_start_ms = clock_ms();
    now += ms_between(load.work_min_ms, load.work_max_ms);
    if (frame == happenings.stall_at_frame) now += 500000;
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
      if (now < happenings.blocking_stops_at) {
        const std::int64_t refresh = display.AtOrAfter(now);  // The hand-over waits for the refresh.
        run.on_screen.push_back(refresh);
        now = refresh + 30;
        pacing.NoteRefresh(refresh);
      } else {
        // The hand-over returns at once, and the backend takes that for a refresh as always.
        run.on_screen.push_back(display.AtOrAfter(now));
        now += 30;
        pacing.NoteRefresh(now);
      }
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

}  // namespace frame_loop_simulation
