// The adaptive queue depth against a simulated output: a device that plays on its own clock, taking a
// chunk from its queue at each chunk's time and playing silence for whatever the queue lacks, and a
// feeder that wakes every few milliseconds to top the queue up to the depth asked, except while it is
// stalled (a busy machine). The simulation knows the truth, what the device played as silence; the
// controller sees only what the device reports as played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "output_depth.h"

namespace {

constexpr int kRate = 44100;
constexpr std::int64_t kChunk = 512;      // Frames the device takes at once.
constexpr std::int64_t kWakeUs = 5000;    // The feeder's period.
constexpr std::int64_t kGapFrames = kRate * 5 / 1000;

struct Stall {
  double at_s;
  double ms;
  bool reports = false;  // The feeder still wakes and asks the device, but has nothing to hand.
};

struct Case {
  const char* name;
  std::vector<Stall> stalls;
  double seconds;              // How long the output runs.
  double device_ppm = 0;       // The device's clock against the feeder's: + is fast.
  double rest_from_s = -1;     // The device rests (paused) from here ...
  double rest_s = 0;           // ... for this long; the run's seconds do not count it.
  int underruns;               // Expected, heard and counted alike.
  std::int64_t deepest;        // The deepest target reached.
  std::int64_t at_end;         // The target when the run ends.
};

struct Outcome {
  int heard = 0;  // Runs of silence of 5 ms or more the device played (a gap a recording would count).
  int counted = 0;
  std::int64_t deepest = 0;
  std::int64_t at_end = 0;
};

Outcome Simulate(const Case& c) {
  kit::OutputDepthLimits limits;
  limits.rate = kRate;
  limits.min_frames = 1024;
  limits.max_frames = 8192;
  limits.step_frames = 1024;
  limits.quiet_us = 30'000'000;
  limits.slack_frames = kChunk + kGapFrames;
  kit::OutputDepth depth(limits);

  Outcome out;
  const double take_us = kChunk * 1e6 / kRate / (1 + c.device_ppm / 1e6);
  const std::int64_t rest_from = c.rest_from_s < 0 ? INT64_MAX : std::int64_t(c.rest_from_s * 1e6);
  const std::int64_t rest_until = rest_from == INT64_MAX ? INT64_MAX : rest_from + std::int64_t(c.rest_s * 1e6);
  const std::int64_t end = std::int64_t((c.seconds + c.rest_s) * 1e6);
  std::int64_t queued = 0, taken = 0;
  double next_take = 0;
  std::int64_t next_wake = 0;
  std::int64_t silent_run = 0;
  bool resting = false;
  auto stall_at = [&](std::int64_t t) -> const Stall* {
    for (const Stall& s : c.stalls) {
      const std::int64_t from = std::int64_t(s.at_s * 1e6);
      if (t >= from && t < from + std::int64_t(s.ms * 1000)) return &s;
    }
    return nullptr;
  };
  while (next_wake < end) {
    if (next_take < double(next_wake)) {
      const std::int64_t now = std::int64_t(next_take);
      next_take += take_us;
      if (now >= rest_from && now < rest_until) continue;  // Paused: the device plays nothing.
      const std::int64_t got = std::min(queued, kChunk);
      queued -= got;
      taken += got;
      silent_run += kChunk - got;
      if (got == kChunk || queued > 0) {
        if (silent_run >= kGapFrames) ++out.heard;
        silent_run = 0;
      }
      continue;
    }
    const std::int64_t now = next_wake;
    next_wake += kWakeUs;
    if (now >= rest_from && now < rest_until) {
      if (!resting) depth.Rest(now);
      resting = true;
      continue;
    }
    resting = false;
    const Stall* stall = stall_at(now);
    if (stall != nullptr && !stall->reports) continue;
    depth.Played(taken, now);
    const std::int64_t hand = stall != nullptr ? 0 : depth.FramesWanted();
    queued += hand;
    depth.Handed(hand);
    out.deepest = std::max(out.deepest, depth.TargetFrames());
  }
  out.counted = depth.Underruns();
  out.at_end = depth.TargetFrames();
  return out;
}

std::vector<Stall> Every(double from_s, double to_s, double every_s, double ms) {
  std::vector<Stall> stalls;
  for (double t = from_s; t <= to_s; t += every_s) stalls.push_back({t, ms});
  return stalls;
}

TEST(OutputDepth, CountsWhatTheDeviceHeardDeepensAfterItAndComesBackWhenQuiet) {
  const Case cases[] = {
      {"quiet two minutes", {}, 120, 0, -1, 0, 0, 1024, 1024},
      {"stalls the queue covers", Every(1, 60, 3, 15), 61, 0, -1, 0, 0, 1024, 1024},
      {"one long stall, then quiet", {{10, 200}}, 70, 0, -1, 0, 1, 2048, 1024},
      {"one long stall, not yet quiet long enough", {{10, 200}}, 35, 0, -1, 0, 1, 2048, 2048},
      {"a bad patch deepens until the stalls fit", Every(10, 30, 2, 55), 40, 0, -1, 0, 2, 3072, 3072},
      {"and steps back down one at a time", Every(10, 30, 2, 55), 95, 0, -1, 0, 2, 3072, 1024},
      {"three silent seconds are one underrun", {{10, 3000}}, 20, 0, -1, 0, 1, 2048, 2048},
      {"three seconds dry while the feeder watches are one", {{10, 3000, true}}, 20, 0, -1, 0, 1, 2048, 2048},
      {"stalls longer than any depth: bounded", Every(5, 24, 1, 400), 30, 0, -1, 0, 20, 8192, 8192},
      {"a device clock 300 ppm slow is no underrun", {}, 600, -300, -1, 0, 0, 1024, 1024},
      {"a device clock 300 ppm fast neither", {}, 600, 300, -1, 0, 0, 1024, 1024},
      {"a rest is not a quiet while", {{10, 200}}, 35, 0, 20, 100, 1, 2048, 2048},
      {"the quiet while goes on after a rest", {{10, 200}}, 45, 0, 20, 100, 1, 2048, 1024},
  };
  for (const Case& c : cases) {
    const Outcome out = Simulate(c);
    EXPECT_EQ(out.heard, c.underruns) << c.name << ": the simulation's own silences";
    EXPECT_EQ(out.counted, out.heard) << c.name;
    EXPECT_EQ(out.deepest, c.deepest) << c.name;
    EXPECT_EQ(out.at_end, c.at_end) << c.name;
  }
}

}  // namespace

// A device that asks for each buffer (a callback) when what it holds falls a buffer below its level, as
// SDL's PulseAudio output does; after a stall it asks for a burst beyond its level. Its reports are the
// frames handed so far, at each ask.
struct AskingCase {
  const char* name;
  std::vector<Stall> stalls;
  int underruns;
};

TEST(OutputDepth, ADeviceThatAsksIsHeardByWhenItAsks) {
  constexpr std::int64_t kLevel = 2048;  // What it keeps ahead of the sink.
  const AskingCase cases[] = {
      {"asking on time, in bursts after each stall that it rides out", Every(1, 58, 2, 30), 0},
      {"stalls longer than it holds", Every(1, 58, 2, 90), 29},
      {"quiet", {}, 0},
  };
  for (const AskingCase& c : cases) {
    kit::OutputDepthLimits limits;
    limits.rate = kRate;
    limits.slack_frames = kGapFrames;
    kit::OutputDepth depth(limits);
    depth.Holds(kLevel);
    double held = double(kLevel), silent = 0;
    std::int64_t handed = 0;
    int heard = 0;
    bool was_stalled = false;
    constexpr double kStepUs = 250;
    for (double t = 0; t < 60e6; t += kStepUs) {
      held -= kRate * kStepUs / 1e6;
      if (held < 0) {
        silent -= held;
        held = 0;
      }
      bool stalled = false;
      for (const Stall& s : c.stalls) stalled = stalled || (t >= s.at_s * 1e6 && t < s.at_s * 1e6 + s.ms * 1000);
      if (stalled) {
        was_stalled = true;
        continue;
      }
      const int asks = was_stalled ? 6 : (held <= kLevel - kChunk ? 1 : 0);
      was_stalled = false;
      for (int i = 0; i < asks; ++i) {
        depth.Played(handed, std::int64_t(t));
        depth.Handed(kChunk);
        handed += kChunk;
        if (held == 0 && silent >= kGapFrames) ++heard;
        if (held == 0) silent = 0;
        held += kChunk;
      }
    }
    EXPECT_EQ(heard, c.underruns) << c.name << ": the simulation's own silences";
    EXPECT_EQ(depth.Underruns(), heard) << c.name;
  }
}

// A device that tells of its own underruns (a sound server's notice): each notice is one underrun and a
// step deeper, up to the limit; playing on quietly brings it a step back after each quiet while, and a
// rest does not count towards that while.
TEST(OutputDepth, ADeviceThatTellsOfItsUnderrunsDeepensAndComesBack) {
  kit::OutputDepthLimits limits;
  limits.min_frames = 1024;
  limits.max_frames = 3072;
  limits.step_frames = 1024;
  limits.quiet_us = 30'000'000;
  kit::OutputDepth depth(limits);
  std::int64_t now = 0;
  const auto play_for = [&](double seconds) {
    for (const std::int64_t end = now + std::int64_t(seconds * 1e6); now < end; now += 10'000) depth.PlayingOn(now);
  };
  play_for(1);
  for (int notice = 0; notice < 3; ++notice) {
    depth.Underran(now);
    depth.SilentFor(50'000);
    play_for(1);
  }
  EXPECT_EQ(depth.Underruns(), 3);
  EXPECT_EQ(depth.TargetFrames(), 3072) << "never deeper than the limit";
  EXPECT_NEAR(depth.StarvedMs(), 150.0, 0.1);
  play_for(28);
  EXPECT_EQ(depth.TargetFrames(), 3072) << "29 s since the last notice: not yet a quiet while";
  depth.Rest(now);
  now += 60'000'000;  // Resting a minute is not a quiet minute of playing.
  play_for(0.5);
  EXPECT_EQ(depth.TargetFrames(), 3072);
  play_for(1);
  EXPECT_EQ(depth.TargetFrames(), 2048) << "a step back after 30 s of playing without a notice";
  play_for(30);
  EXPECT_EQ(depth.TargetFrames(), 1024);
  play_for(60);
  EXPECT_EQ(depth.TargetFrames(), 1024) << "never below the quiet depth";
}
