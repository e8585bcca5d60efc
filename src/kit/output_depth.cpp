#include "output_depth.h"

#include <algorithm>

namespace kit {
namespace {

// The line runs this much slower than the output rate, so a device whose clock is a little slow against
// the feeder's (sound cards differ from the system clock by tens of parts a million) is never taken for
// one that ran dry; one that is fast just moves the line up.
constexpr std::int64_t kLineSlowPerMillion = 1000;
// A device that asks for its buffers may ask for a burst beyond its usual level (PulseAudio does after a
// stall, or on starting to fill what it keeps); its line comes down fast (20 % a second), so such a burst
// is not taken for the level it keeps.
constexpr std::int64_t kAskingLineSlowPerMillion = 200000;

}  // namespace

OutputDepth::OutputDepth(OutputDepthLimits limits) : limits_(limits), target_(limits.min_frames) {
  limits_.max_frames = std::max(limits_.max_frames, limits_.min_frames);
  limits_.step_frames = std::max<std::int64_t>(limits_.step_frames, 1);
}

void OutputDepth::Handed(std::int64_t frames) {
  if (frames > 0) handed_ += frames;
}

void OutputDepth::Played(std::int64_t played_frames, std::int64_t now_us) {
  played_ = played_frames;
  if (!running_) {
    StartRunning(played_frames, now_us);
    return;
  }
  const double slow = double(holds_ > 0 ? kAskingLineSlowPerMillion : kLineSlowPerMillion);
  const double rate_on_line = limits_.rate * (1.0 - slow / 1e6);
  const std::int64_t on_line = line_frames_ + std::int64_t(double(now_us - line_us_) * rate_on_line / 1e6);
  const std::int64_t behind = on_line - played_frames;
  if (starving_ && played_frames > starve_mark_) {
    // Playing again: what it lacks since it was last found dry belongs to the same underrun.
    starving_ = false;
    starved_frames_ += std::max<std::int64_t>(0, behind);
    line_frames_ = played_frames;
    line_us_ = now_us;
  } else if (behind > limits_.slack_frames + holds_) {
    // Played silence since the last report. A device still dry at its next report (its position standing
    // still) is the same underrun going on, not another.
    if (!starving_) Deepen(now_us);
    starving_ = true;
    starved_frames_ += behind;
    starve_mark_ = played_frames;
    line_frames_ = played_frames;
    line_us_ = now_us;
    last_change_us_ = now_us;
  } else if (behind <= 0) {
    line_frames_ = played_frames;
    line_us_ = now_us;
  }
  StepDownWhenQuiet(now_us);
}

void OutputDepth::StartRunning(std::int64_t played_frames, std::int64_t now_us) {
  running_ = true;
  starving_ = false;
  line_frames_ = played_frames;
  line_us_ = now_us;
  // Time at rest says nothing about how the device keeps up: the quiet while goes on from where it was.
  if (!quiet_clock_set_) last_change_us_ = now_us;
  else last_change_us_ += now_us - rest_us_;
  quiet_clock_set_ = true;
}

void OutputDepth::Deepen(std::int64_t now_us) {
  ++underruns_;
  target_ = std::min(limits_.max_frames, target_ + limits_.step_frames);
  last_change_us_ = now_us;
}

void OutputDepth::StepDownWhenQuiet(std::int64_t now_us) {
  if (now_us - last_change_us_ >= limits_.quiet_us && target_ > limits_.min_frames) {
    target_ = std::max(limits_.min_frames, target_ - limits_.step_frames);
    last_change_us_ = now_us;
  }
}

void OutputDepth::Underran(std::int64_t now_us) {
  if (!running_) StartRunning(played_, now_us);
  Deepen(now_us);
}

void OutputDepth::SilentFor(std::int64_t silent_us) {
  if (silent_us > 0) starved_frames_ += silent_us * limits_.rate / 1000000;
}

void OutputDepth::PlayingOn(std::int64_t now_us) {
  if (!running_) StartRunning(played_, now_us);
  else StepDownWhenQuiet(now_us);
}

void OutputDepth::Holds(std::int64_t frames) { holds_ = std::max<std::int64_t>(0, frames); }

void OutputDepth::Rest(std::int64_t now_us) {
  if (!running_) return;
  running_ = false;
  rest_us_ = now_us;
}

std::int64_t OutputDepth::TargetFrames() const { return target_; }

std::int64_t OutputDepth::FramesWanted() const { return std::max<std::int64_t>(0, target_ - (handed_ - played_)); }

int OutputDepth::Underruns() const { return underruns_; }

double OutputDepth::StarvedMs() const { return double(starved_frames_) * 1000.0 / limits_.rate; }

}  // namespace kit
