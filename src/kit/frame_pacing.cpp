#include "frame_pacing.h"

#include <algorithm>
#include <cmath>

namespace kit {
namespace {

constexpr double kGamePeriod = double(FramePacing::kSecond) / FramePacing::kGameRate;
// A display this close to 60 Hz paces the game itself.
constexpr double kLockTolerance = 0.005;
// Refreshes measured before a rate nobody reported is trusted.
constexpr int kRefreshesToTrust = 30;
// Refresh steps far shorter than the rate known, with none that fits it between them, before the rate is
// measured afresh: a blocking hand-over may return early now and then, a faster display's refreshes always
// come that close.
constexpr int kShortStepsToMeasureAfresh = 8;

// How long before its moment the game's sleep ends, so that what comes late after it still meets it: the
// sleep's own overshoot, where the kit then waits precisely; timers that fire late behind input events,
// in the browser.
constexpr std::int64_t kSleepLead = 2000;
constexpr std::int64_t kCallbackLead = 4000;
// A blocking hand-over starts this long before its refresh, so it waits little.
constexpr std::int64_t kHandOverLead = 2500;

}  // namespace

void FramePacing::Start(RefreshSignal signal, double reported_hz) {
  *this = FramePacing{};
  signal_ = signal;
  if (reported_hz > 0) {
    // Systems round the rate to whole hertz: 59 and 61 may well be a display within the lock's tolerance.
    refresh_us_ = kSecond / (std::abs(reported_hz - kGameRate) <= 1 ? double(kGameRate) : reported_hz);
    rate_reported_ = true;
  }
  Classify();
}

void FramePacing::Classify() {
  const Mode before = mode_;
  const bool rate_known = rate_reported_ || refreshes_measured_ >= kRefreshesToTrust;
  if (signal_ == RefreshSignal::kNone || !rate_known) {
    // Without a rate, callbacks still go to the refresh nearest each tick, right at any rate from 60 Hz up.
    mode_ = signal_ == RefreshSignal::kCallbacks ? Mode::kNearestRefresh : Mode::kTimer;
  } else if (std::abs(refresh_us_ - kGamePeriod) <= kGamePeriod * kLockTolerance) {
    mode_ = Mode::kLocked;
  } else if (signal_ == RefreshSignal::kCallbacks && refresh_us_ < kGamePeriod) {
    mode_ = Mode::kNearestRefresh;
  } else {
    // A blocking hand-over on a display at another rate would cost a frame that works long a whole refresh
    // (at 75 Hz a 14 ms frame would wait for every second one): frames go at their ticks instead.
    mode_ = Mode::kTimer;
  }
  // Locked, the grid followed the display, ahead of the clock or behind it; the new way of showing frames
  // starts its own grid from the next frame shown.
  if (mode_ != before) has_grid_ = false;
}

void FramePacing::NoteRefresh(std::int64_t time) {
  if (has_refresh_ && time > last_refresh_) {
    const double step = double(time - last_refresh_);
    if (!rate_reported_ && refreshes_measured_ < 8) {
      // The first steps set the rate: the shortest, since a missed refresh only makes a step longer.
      if (step >= 2000 && step <= 50000) refresh_us_ = refreshes_measured_ == 0 ? step : std::min(refresh_us_, step);
      ++refreshes_measured_;
    } else if (const double periods = std::round(step / refresh_us_);
               periods >= 1 && periods <= 8 && std::abs(step / periods - refresh_us_) < refresh_us_ * 0.25) {
      // Then a slow average; a step may span several refreshes (a blocking hand-over sees only some).
      refresh_us_ += (step / periods - refresh_us_) * 0.05;
      ++refreshes_measured_;
      short_steps_ = 0;
    } else if (step < refresh_us_ * 0.75 && ++short_steps_ >= kShortStepsToMeasureAfresh) {
      // Refreshes far closer together than the rate known: a faster display (the window moved to another
      // screen, whose rate no report tells). It is measured afresh, as at the start.
      rate_reported_ = false;
      refreshes_measured_ = 0;
      short_steps_ = 0;
    }
    Classify();
  }
  last_refresh_ = time;
  has_refresh_ = true;
}

std::int64_t FramePacing::NextTick() const {
  return grid_origin_ + (grid_frames_ + 1) * kSecond / kGameRate;
}

// The display's first refresh after `time`, from the last one seen and the rate.
std::int64_t FramePacing::RefreshAfter(std::int64_t time) const {
  const double periods = std::max(1.0, std::floor(double(time - last_refresh_) / refresh_us_) + 1);
  return last_refresh_ + std::int64_t(periods * refresh_us_);
}

// The refresh nearest the next tick, and never one already past.
std::int64_t FramePacing::NearestRefreshSlot(std::int64_t now) const {
  const double periods = std::round(double(NextTick() - last_refresh_) / refresh_us_);
  return std::max(last_refresh_ + std::int64_t(periods * refresh_us_), RefreshAfter(now));
}

std::int64_t FramePacing::SleepEnd(std::int64_t now, int milliseconds) const {
  const std::int64_t asked = now + std::int64_t{milliseconds} * 1000;
  const bool callbacks = signal_ == RefreshSignal::kCallbacks;
  std::int64_t ready_by = asked;
  if (mode_ == Mode::kLocked && has_refresh_) {
    ready_by = RefreshAfter(now) - (callbacks ? kCallbackLead : kHandOverLead);
  } else if (!has_grid_) {
    return asked;
  } else if (mode_ == Mode::kNearestRefresh && has_refresh_) {
    ready_by = NearestRefreshSlot(now) - kCallbackLead;
  } else {
    ready_by = NextTick() - kSleepLead;
  }
  return std::clamp(ready_by, now, asked);
}

std::int64_t FramePacing::ShowTime(std::int64_t now) const {
  if (!has_grid_ || mode_ == Mode::kLocked) return now;
  return std::max(now, NextTick());
}

bool FramePacing::ShowNow(std::int64_t time) const {
  if (!has_grid_) return true;
  // Locked: the first refresh since the last frame shows this one.
  if (mode_ == Mode::kLocked) return last_refresh_ > last_shown_;
  return double(time) >= double(NextTick()) - refresh_us_ / 2;
}

void FramePacing::FrameShown(std::int64_t time) {
  ++frames_shown_;
  // A frame may come before its tick by at most half a refresh (the refresh nearest the tick shows it);
  // one earlier still means the grid ran ahead of the clock (locked to a display a little over 60 Hz),
  // and a grid ahead would hold back the frames that follow.
  const auto most_early = std::int64_t(std::max(kGamePeriod, refresh_us_) / 2);
  if (!has_grid_ || time > NextTick() + std::int64_t(kGamePeriod) || time < NextTick() - most_early) {
    has_grid_ = true;
    grid_origin_ = time;
    grid_frames_ = 0;
  } else {
    ++grid_frames_;
  }
  last_shown_ = time;
}

}  // namespace kit
