// The software mixer behind backends that feed raw PCM: voices in turn, gapless loops, stop, pause, clipping.
#include "mixer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using kit::Mixer;

std::vector<std::int16_t> MixFrames(Mixer& mixer, std::size_t frames, std::size_t chunk) {
  std::vector<std::int16_t> out(frames * 2);
  for (std::size_t done = 0; done < frames; done += chunk) mixer.Mix(out.data() + done * 2, std::min(chunk, frames - done));
  return out;
}

std::vector<std::int16_t> Left(const std::vector<std::int16_t>& stereo) {
  std::vector<std::int16_t> left;
  for (std::size_t i = 0; i < stereo.size(); i += 2) left.push_back(stereo[i]);
  return left;
}

TEST(Mixer, LoopRepeatsWithoutAGapAcrossAnyBufferSize) {
  const std::vector<std::int16_t> ramp{1, 2, 3, 4, 5};  // Mono, doubled to both sides.
  for (std::size_t chunk : {1u, 3u, 5u, 7u, 64u}) {
    Mixer mixer;
    const int sound = mixer.AddSound(Mixer::kRate, 1, ramp.data(), ramp.size(), 3);
    mixer.Play(sound, true);
    const auto out = MixFrames(mixer, 12, chunk);
    EXPECT_EQ(Left(out), (std::vector<std::int16_t>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2})) << "chunk " << chunk;
    EXPECT_EQ(out[1], out[0]);
  }
}

TEST(Mixer, OncePlaysToTheEndThenFallsSilent) {
  const std::vector<std::int16_t> stereo{10, -10, 20, -20};
  Mixer mixer;
  const int sound = mixer.AddSound(Mixer::kRate, 2, stereo.data(), stereo.size(), 1);
  mixer.Play(sound, false);
  EXPECT_EQ(MixFrames(mixer, 4, 4), (std::vector<std::int16_t>{10, -10, 20, -20, 0, 0, 0, 0}));
  EXPECT_EQ(mixer.PlayingVoices(), 0);
}

TEST(Mixer, VoicesTakenInTurnAndAFourthPlayCutsTheFirst) {
  const std::vector<std::int16_t> steady(100, 100);
  Mixer mixer;
  const int sound = mixer.AddSound(Mixer::kRate, 1, steady.data(), steady.size(), 3);
  mixer.Play(sound, false);
  mixer.Play(sound, false);
  mixer.Play(sound, false);
  EXPECT_EQ(MixFrames(mixer, 10, 10)[0], 300);
  mixer.Play(sound, false);  // Restarts voice 0: still three voices, one of them from its start.
  EXPECT_EQ(mixer.PlayingVoices(), 3);
  const auto out = MixFrames(mixer, 95, 95);
  EXPECT_EQ(out[0], 300);
  EXPECT_EQ(Left(out)[89], 300);
  EXPECT_EQ(Left(out)[90], 100);  // The two older voices ended after 100 frames; the restarted one goes on.
}

TEST(Mixer, StopSilencesEveryVoiceOfThatSoundOnly) {
  const std::vector<std::int16_t> a(50, 1000), b(50, 7);
  Mixer mixer;
  const int first = mixer.AddSound(Mixer::kRate, 1, a.data(), a.size(), 3);
  const int second = mixer.AddSound(Mixer::kRate, 1, b.data(), b.size(), 3);
  mixer.Play(first, true);
  mixer.Play(first, true);
  mixer.Play(second, true);
  mixer.Stop(first);
  mixer.Stop(99);  // Invalid handles do nothing.
  EXPECT_EQ(MixFrames(mixer, 4, 4)[0], 7);
  mixer.StopAll();
  EXPECT_EQ(mixer.PlayingVoices(), 0);
}

TEST(Mixer, PauseGivesSilenceAndResumesWhereItStopped) {
  const std::vector<std::int16_t> ramp{1, 2, 3, 4, 5, 6};
  Mixer mixer;
  const int sound = mixer.AddSound(Mixer::kRate, 1, ramp.data(), ramp.size(), 1);
  mixer.Play(sound, false);
  EXPECT_EQ(Left(MixFrames(mixer, 2, 2)), (std::vector<std::int16_t>{1, 2}));
  mixer.SetPaused(true);
  EXPECT_EQ(Left(MixFrames(mixer, 3, 3)), (std::vector<std::int16_t>{0, 0, 0}));
  mixer.SetPaused(false);
  EXPECT_EQ(Left(MixFrames(mixer, 4, 4)), (std::vector<std::int16_t>{3, 4, 5, 6}));
}

TEST(Mixer, SumIsClippedToSixteenBits) {
  const std::vector<std::int16_t> loud{30000, -30000};
  Mixer mixer;
  const int sound = mixer.AddSound(Mixer::kRate, 1, loud.data(), loud.size(), 2);
  mixer.Play(sound, false);
  mixer.Play(sound, false);
  EXPECT_EQ(Left(MixFrames(mixer, 2, 2)), (std::vector<std::int16_t>{32767, -32768}));
}

TEST(Mixer, RefusesSoundsItCannotPlay) {
  const std::vector<std::int16_t> one{1};
  Mixer mixer;
  EXPECT_EQ(mixer.AddSound(0, 1, one.data(), 1, 3), -1);
  EXPECT_EQ(mixer.AddSound(Mixer::kRate, 0, one.data(), 1, 3), -1);
  EXPECT_EQ(mixer.AddSound(Mixer::kRate, 2, one.data(), 1, 3), -1);  // Not one whole frame.
  EXPECT_EQ(mixer.AddSound(Mixer::kRate, 1, one.data(), 1, 0), -1);
  EXPECT_EQ(mixer.AddSound(Mixer::kRate, 1, nullptr, 0, 3), -1);
  EXPECT_EQ(mixer.SoundFrames(0), 0u);
}

}  // namespace
