// How deep an audio output keeps its queue ahead of the device: shallow while the device keeps up, one
// step deeper after each time it ran dry, and a step back down after a quiet while. Shared by every
// backend that feeds a device of its own (SDL's audio device, WASAPI, waveOut); portable, no clock of its
// own: the feeder passes the time.
//
// An underrun is found from what the device says it has played (its position, or what was handed less
// what it still holds), not from buffers coming back: a device that plays on its own clock and ran dry
// has played less than that clock allows. Played frames are set against a line at (a little under) the
// output rate, drawn through the furthest the device has been ahead; a device that falls behind it by more
// than `slack_frames` played silence in between (or its server did), once per run of such reports.
#pragma once

#include <cstdint>

namespace kit {

struct OutputDepthLimits {
  int rate = 44100;                      // Frames a second the device plays.
  std::int64_t min_frames = 1024;        // The depth on a quiet machine, and where it starts.
  std::int64_t max_frames = 8192;        // Never deeper than this, however often it runs dry.
  std::int64_t step_frames = 1024;       // Deeper by this after an underrun, shallower by it when quiet.
  std::int64_t quiet_us = 30'000'000;    // This long without an underrun takes one step back down.
  // How far the device's reports may fall behind its clock without its having played silence: the size of
  // what it takes at once plus how late its reports may come.
  std::int64_t slack_frames = 1536;
};

class OutputDepth {
 public:
  explicit OutputDepth(OutputDepthLimits limits);

  void Handed(std::int64_t frames);  // The feeder handed `frames` more frames to the device.
  // What the device reported at `now_us` (a steady clock in microseconds): `played_frames` of everything
  // handed so far have been played (or taken by the device to play). Counts an underrun, and deepens, when
  // it played silence since the last report; steps back down after a quiet while.
  void Played(std::int64_t played_frames, std::int64_t now_us);
  void Rest(std::int64_t now_us);  // The device stops (paused, closed): the next report starts afresh.
  // A device that asks for each buffer (a callback) holds `frames` of its own ahead of what it asks for:
  // a report late by less than that plus the slack was covered by them. 0 (the start) for a queue the
  // feeder keeps, whose reports are the device's own position.
  void Holds(std::int64_t frames);

  // A device that says itself when it ran dry (a sound server's underflow notice) is told so here instead
  // of through Played: one underrun, one step deeper. `silent_us` is how long it then played silence,
  // added once it plays again. PlayingOn, as it plays on, takes a step back down after a quiet while.
  void Underran(std::int64_t now_us);
  void SilentFor(std::int64_t silent_us);
  void PlayingOn(std::int64_t now_us);

  std::int64_t TargetFrames() const;  // Frames to keep handed and not yet played, now.
  // Frames the feeder should hand now to bring the queue up to the target, given the last report.
  std::int64_t FramesWanted() const;
  int Underruns() const;              // Times the device ran dry since it was made.
  double StarvedMs() const;           // About how long it played silence in all, in ms.

 private:
  void StartRunning(std::int64_t played_frames, std::int64_t now_us);
  void Deepen(std::int64_t now_us);
  void StepDownWhenQuiet(std::int64_t now_us);

  OutputDepthLimits limits_;
  std::int64_t target_;
  std::int64_t holds_ = 0;
  std::int64_t handed_ = 0;
  std::int64_t played_ = 0;
  bool running_ = false;         // A report has been seen since the start or the last Rest.
  bool starving_ = false;        // Dry at the last report, and not played on since: the same underrun.
  std::int64_t starve_mark_ = 0; // Frames played when it was last found dry.
  std::int64_t line_frames_ = 0; // The line: frames played at line_us_...
  std::int64_t line_us_ = 0;
  std::int64_t last_change_us_ = 0;  // When the depth last changed (or an underrun kept it deep).
  std::int64_t rest_us_ = 0;
  bool quiet_clock_set_ = false;
  int underruns_ = 0;
  std::int64_t starved_frames_ = 0;
};

}  // namespace kit
