// Frame pacing shared by every backend: the game runs 60 frames a second whatever the display's rate.
//
// The game's frame loop reads the millisecond clock, draws, asks to sleep the rest of 16 ms and presents.
// Left to itself that gives 16 to 17 ms frames plus the sleep's overshoot: a visit of 61–62 s, and a
// display that waits for its own refresh would add whole refreshes on top. So the kit keeps a grid of
// game frames on the monotonic clock, one tick every 1/60 s, that keeps its phase: the game's sleep may
// end early so the frame is ready for its tick, the frame is shown at its tick, and a frame that is late
// takes its tick at once so the next one waits less. After a stall of more than a frame (a dialog, a
// pause, a debugger) the grid starts afresh from the frame shown: no burst of catch-up frames.
//
// A display within ±0.5 % of 60 Hz that the platform can wait for (a renderer waiting for the vertical
// blank, the browser's animation frames) paces the game itself instead: one game frame per refresh, never
// a repeat or a drop; at 59.94 Hz the visit lasts 60.06 s. On a faster display each frame is handed over
// at the refresh nearest its tick; on a slower one (50 Hz) frames are shown at their ticks and each
// refresh shows the newest, the others dropped, never queued.
//
// The display may change under a running game: the window moves to another screen, a renderer stops
// waiting for the vertical blank. The refreshes seen tell it (a blocking hand-over's returns, the browser's
// callbacks), and when the way frames are shown changes the grid starts afresh from the next frame. Locked
// to a display a little faster than 60 Hz, the grid would run ahead of the clock by a second in twenty
// minutes and hold back every frame after the change; so it never runs ahead by more than half a frame.
//
// Times are microseconds of the backend's monotonic clock. The model holds no clock of its own, so a test
// drives it with a simulated clock and display exactly as a backend does.
#pragma once

#include <cstdint>

namespace kit {

// What the platform tells about its display's refreshes.
enum class RefreshSignal {
  kNone,       // Nothing: a frame handed over is shown at the display's next refresh, the newest one winning.
  kBlocking,   // Handing a frame over can wait for the next refresh (a renderer with vertical sync).
  kCallbacks,  // The platform calls back at every refresh with its time (the browser's animation frames).
};

class FramePacing {
 public:
  static constexpr std::int64_t kSecond = 1000000;
  static constexpr int kGameRate = 60;

  enum class Mode {
    kTimer,           // Frames handed over at their ticks; the display shows the newest at each refresh.
                      // A platform with a blocking hand-over turns its wait off.
    kLocked,          // One game frame per display refresh.
    kNearestRefresh,  // The browser: each frame handed over for the refresh nearest its tick.
  };

  // reported_hz: the display's rate as the system reports it (often a whole number), 0 when unknown.
  void Start(RefreshSignal signal, double reported_hz);
  Mode CurrentMode() const { return mode_; }

  // When the game's sleep of `milliseconds`, begun at `now`, should end: as asked, or earlier so the
  // frame is ready for its slot.
  std::int64_t SleepEnd(std::int64_t now, int milliseconds) const;
  // Frames handed over directly (every platform but the browser, and the browser in kTimer mode): when
  // to hand over a frame finished at `now`. Locked, the hand-over itself waits for the refresh.
  std::int64_t ShowTime(std::int64_t now) const;
  // The browser, locked or at the nearest refresh: whether a frame finished by `time` (now, or a refresh
  // callback's time) is handed over then, rather than at a later refresh. A late frame goes at once.
  bool ShowNow(std::int64_t time) const;
  // A frame was handed over at `time` (a blocking hand-over: when it returned).
  void FrameShown(std::int64_t time);
  // A display refresh happened at `time`: a refresh callback, or a blocking hand-over's return.
  void NoteRefresh(std::int64_t time);

  std::int64_t FramesShown() const { return frames_shown_; }
  double RefreshMicros() const { return refresh_us_; }

 private:
  std::int64_t NextTick() const;
  std::int64_t RefreshAfter(std::int64_t time) const;
  std::int64_t NearestRefreshSlot(std::int64_t now) const;
  void Classify();

  RefreshSignal signal_ = RefreshSignal::kNone;
  Mode mode_ = Mode::kTimer;
  double refresh_us_ = double(kSecond) / kGameRate;
  bool rate_reported_ = false;
  int refreshes_measured_ = 0;
  int short_steps_ = 0;  // Refresh steps far shorter than refresh_us_ since the last that fit it.
  std::int64_t last_refresh_ = 0;
  bool has_refresh_ = false;

  bool has_grid_ = false;
  std::int64_t grid_origin_ = 0;  // When the grid's frame 0 was shown.
  std::int64_t grid_frames_ = 0;  // Frames shown since grid_origin_.
  std::int64_t last_shown_ = 0;
  std::int64_t frames_shown_ = 0;
};

}  // namespace kit
