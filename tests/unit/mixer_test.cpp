// The software mixer behind backends that feed raw PCM: voices in turn, gapless loops, stop, pause,
// clipping, resampling through a loop's seam, sounds decoded while they play, and the latency record.
#include "mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"

// Every allocation through operator new in this program is counted, so a test can see how much memory
// something took while it ran. Each block carries its size in front of it.
namespace {
std::atomic<std::size_t> live_bytes{0}, peak_bytes{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);
}  // namespace

void* operator new(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = size;
  const std::size_t live = live_bytes += size;
  std::size_t peak = peak_bytes;
  while (live > peak && !peak_bytes.compare_exchange_weak(peak, live)) {
  }
  return block + kHeader;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  live_bytes -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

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

// A looped sound at another rate comes out as the same tone at the output rate: its level kept, the image
// the resampler must remove (the input rate minus the tone, mirrored up past the input's Nyquist
// frequency) 40 dB or more below it, and no seam where the loop runs on into its first frame. The loop is
// a whole number of the tone's periods, so looped it is one pure tone, but short and of an odd length, so
// its seam comes every few hundred frames at every position in the mixer's blocks and between output
// frames. A converter started afresh at the seam, a last frame held or zeros fed while the filter wants
// more, would dent the level or leave a step steeper than the tone has.
TEST(Mixer, LoopedSoundsAtOtherRatesKeepTheToneAndLoseTheImage) {
  struct Case { int rate; int frames; };  // frames: whole periods of 9 kHz at the rate.
  constexpr double kTone = 9000, kAmplitude = 16384;
  for (const Case c : {Case{22050, 5 * 49}, Case{24000, 31 * 8}}) {
    SCOPED_TRACE(c.rate);
    std::vector<std::int16_t> tone(std::size_t(c.frames));
    for (int i = 0; i < c.frames; ++i)
      tone[std::size_t(i)] = std::int16_t(std::lround(kAmplitude * std::sin(2 * std::numbers::pi * kTone * i / c.rate)));
    Mixer mixer;
    const int sound = mixer.AddSound(c.rate, 1, tone.data(), tone.size(), 1);
    ASSERT_GE(sound, 0);
    mixer.Play(sound, true);
    const auto out = Left(MixFrames(mixer, Mixer::kRate, 441));  // One second in buffers of 10 ms.
    // Measured over half a second well after the start, through a Hann window.
    const std::size_t from = 22050, length = 22050;
    auto level = [&](double frequency) {
      std::complex<double> sum = 0;
      double weights = 0;
      for (std::size_t n = 0; n < length; ++n) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(n) / double(length));
        sum += w * out[from + n] * std::polar(1.0, -2 * std::numbers::pi * frequency * double(n) / Mixer::kRate);
        weights += w;
      }
      return 2 * std::abs(sum) / weights;
    };
    const double tone_db = 20 * std::log10(level(kTone) / kAmplitude);
    const double image_db = 20 * std::log10(level(c.rate - kTone) / level(kTone));
    std::printf("rate %d: tone %.3f dB, image %.1f dB below it\n", c.rate, tone_db, -image_db);
    EXPECT_NEAR(tone_db, 0.0, 1.0);
    EXPECT_LE(image_db, -40.0);
    // The steepest step of the tone itself between two output frames, with its level's allowance.
    const double steepest = 2 * kAmplitude * std::pow(10, 1.0 / 20) * std::sin(std::numbers::pi * kTone / Mixer::kRate);
    int steepest_seen = 0;
    for (std::size_t n = 2000; n + 1 < out.size(); ++n)
      steepest_seen = std::max(steepest_seen, std::abs(out[n + 1] - out[n]));
    EXPECT_LE(steepest_seen, steepest);
    EXPECT_EQ(mixer.PlayingVoices(), 1);
  }
}

// Once, a sound at another rate lasts as long as it does at its own rate, and its converter's tail fades
// out with it: nothing is cut or left ringing.
TEST(Mixer, AResampledSoundPlaysForItsWholeLength) {
  const std::vector<std::int16_t> steady(2205, 8000);  // 0.1 s at 22.05 kHz.
  Mixer mixer;
  const int sound = mixer.AddSound(22050, 1, steady.data(), steady.size(), 1);
  EXPECT_EQ(mixer.SoundFrames(sound), 2205u);
  mixer.Play(sound, false);
  const auto out = Left(MixFrames(mixer, 4410 + 200, 256));
  EXPECT_EQ(mixer.PlayingVoices(), 0);
  EXPECT_NEAR(out[2205], 8000, 8);  // The middle, at the level it has.
  const auto last = std::find_if(out.rbegin(), out.rend(), [](std::int16_t v) { return v != 0; });
  EXPECT_NEAR(double(out.rend() - last), 4410.0, 64.0);  // Heard until its end, give or take the filter.
}

// A WAV of one channel at `rate`, 16-bit, whose frame i holds Pattern(i): noise that three voices can
// sum without clipping.
std::int16_t Pattern(std::size_t i) { return std::int16_t(int(((i * 2654435761u) >> 13) % 21845) - 10922); }
std::string PatternWav(int rate, std::size_t frames) {
  std::string wav(44 + 2 * frames, '\0');
  auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) wav[at + std::size_t(i)] = char(v >> (8 * i));
  };
  wav.replace(0, 4, "RIFF");
  put(4, std::uint32_t(36 + 2 * frames), 4);
  wav.replace(8, 8, "WAVEfmt ");
  put(16, 16, 4), put(20, 1, 2), put(22, 1, 2), put(24, std::uint32_t(rate), 4), put(28, std::uint32_t(rate * 2), 4);
  put(32, 2, 2), put(34, 16, 2);
  wav.replace(36, 4, "data");
  put(40, std::uint32_t(2 * frames), 4);
  for (std::size_t i = 0; i < frames; ++i) put(44 + 2 * i, std::uint16_t(Pattern(i)), 2);
  return wav;
}

// A seven-minute sound is decoded while it plays: it is not held, plays from its first frame to its last
// exactly and loops back to its first, and the mixer takes no memory in proportion to it while it plays
// (nor at another rate, where a voice also keeps a converter).
TEST(Mixer, ASevenMinuteSoundIsDecodedWhileItPlays) {
  const std::filesystem::path dir = fixture::MakeTempFolder("mixer-stream-");
  for (const int rate : {Mixer::kRate, 22050}) {
    SCOPED_TRACE(rate);
    const std::size_t frames = std::size_t(7 * 60) * std::size_t(rate);
    const std::string path = (dir / "long.wav").string();
    std::ofstream(path, std::ios::binary) << PatternWav(rate, frames);
    auto loaded = kit::LoadSoundFile(path.c_str());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->Streamed());
    EXPECT_TRUE(loaded->held.samples.empty());
    Mixer mixer;
    const int sound = mixer.AddSound(std::move(*loaded), 3);
    ASSERT_GE(sound, 0);
    EXPECT_EQ(mixer.SoundFrames(sound), 0u);
    const std::size_t before = live_bytes;
    peak_bytes = before;
    for (int voice = 0; voice < 3; ++voice) mixer.Play(sound, true);  // Each voice with a decoder of its own.
    std::vector<std::int16_t> buffer(2 * 1024);
    std::size_t mixed = 0, wrong = 0;
    // At the output rate the whole sound and the start of its next round; at another rate ten seconds.
    const std::size_t to_mix = rate == Mixer::kRate ? frames + 5000 : std::size_t(10 * Mixer::kRate);
    while (mixed < to_mix) {
      mixer.Mix(buffer.data(), 1024);
      for (std::size_t i = 0; i < 1024; ++i, ++mixed)
        if (rate == Mixer::kRate && (buffer[2 * i] != 3 * Pattern(mixed % frames) ||
                                     buffer[2 * i + 1] != buffer[2 * i]))
          ++wrong;
    }
    const std::size_t taken = peak_bytes - before;
    std::printf("rate %d: %zu bytes taken while playing a file of %zu bytes\n", rate, taken, 44 + 2 * frames);
    EXPECT_LT(taken, std::size_t(1) << 20);
    EXPECT_EQ(wrong, 0u);  // From the first frame to the last, then the first frames again.
    EXPECT_EQ(mixer.PlayingVoices(), 3);
  }
  std::filesystem::remove_all(dir);
}

// A streamed voice gives what a held one gives for the same sound, also through a converter: to its
// last frame once, and on through the seam when looped.
TEST(Mixer, AStreamedSoundPlaysAsTheSameSoundHeld) {
  const std::string wav = PatternWav(22050, 3001);
  kit::LoadedSound streamed;
  streamed.file = std::make_shared<const std::vector<unsigned char>>(wav.begin(), wav.end());
  streamed.rate = 22050;
  streamed.channels = 1;
  std::vector<std::int16_t> held(3001);
  for (std::size_t i = 0; i < held.size(); ++i) held[i] = Pattern(i);
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    Mixer from_file, from_memory;
    ASSERT_EQ(from_file.AddSound(streamed, 1), 0);
    ASSERT_EQ(from_memory.AddSound(22050, 1, held.data(), held.size(), 1), 0);
    from_file.Play(0, loop);
    from_memory.Play(0, loop);
    EXPECT_EQ(MixFrames(from_file, 20000, 333), MixFrames(from_memory, 20000, 333));
    EXPECT_EQ(from_file.PlayingVoices(), loop ? 1 : 0);
  }
}

// Runs `body` on a thread of its own and gives it `seconds` to finish. A mixer that hangs cannot be
// stopped from outside, so the test program then reports the hang and ends with a failure.
void FinishesWithin(int seconds, const char* what, const std::function<void()>& body) {
  std::packaged_task<void()> task(body);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    std::printf("FAILED: %s did not finish within %d s: the mixer hung\n", what, seconds);
    std::fflush(stdout);
    std::_Exit(1);
  }
  runner.join();
  done.get();
}

// A voice at another rate played again, after its end or cutting itself part-way, starts afresh: the
// very frames its first play gave, from a converter with nothing left of the last play (one that has
// given out its last frame gives nothing more, or never returns, until it is started again).
TEST(Mixer, AResampledVoicePlayedAgainStartsAfresh) {
  const std::string wav = PatternWav(22050, 2205);
  kit::LoadedSound streamed;
  streamed.file = std::make_shared<const std::vector<unsigned char>>(wav.begin(), wav.end());
  streamed.rate = 22050;
  streamed.channels = 1;
  std::vector<std::int16_t> held(2205);
  for (std::size_t i = 0; i < held.size(); ++i) held[i] = Pattern(i);
  struct Case { bool from_file; std::size_t cut_after; };  // cut_after 0: only played again after its end.
  for (const Case c : {Case{false, 0}, Case{true, 0}, Case{false, 1000}, Case{true, 1000}}) {
    SCOPED_TRACE(testing::Message() << (c.from_file ? "streamed" : "held") << ", cut after " << c.cut_after);
    FinishesWithin(20, "playing a resampled voice again", [&] {
      Mixer mixer;
      const int sound = c.from_file ? mixer.AddSound(streamed, 1) : mixer.AddSound(22050, 1, held.data(), held.size(), 1);
      ASSERT_EQ(sound, 0);
      mixer.Play(sound, false);
      const auto first = MixFrames(mixer, 4700, 256);  // The whole sound (4410 frames here) and silence.
      ASSERT_EQ(mixer.PlayingVoices(), 0);
      if (c.cut_after > 0) {
        mixer.Play(sound, false);
        MixFrames(mixer, c.cut_after, 256);
      }
      mixer.Play(sound, false);
      EXPECT_EQ(MixFrames(mixer, 4700, 256), first);
      EXPECT_EQ(mixer.PlayingVoices(), 0);
    });
  }
}

// Each play's wait is from its Play to the Mix that first writes it, plus the frames queued ahead of
// that Mix's buffer; plays stopped or cut before any Mix are not counted.
TEST(Mixer, LatencyRecordCountsEachPlayHeard) {
  const std::vector<std::int16_t> click(100, 1000);
  struct Case { std::int64_t play_us, mix_us; std::size_t queued; double ms; };
  const Case cases[] = {{0, 0, 0, 0.0}, {1000, 6000, 0, 5.0}, {20000, 30000, 4410, 110.0}, {5000, 5000, 2205, 50.0}};
  Mixer mixer;
  const int sound = mixer.AddSound(Mixer::kRate, 1, click.data(), click.size(), 1);
  std::vector<std::int16_t> out(2 * 64);
  double worst = 0, total = 0;
  for (const Case& c : cases) {
    mixer.Play(sound, false, c.play_us);
    mixer.Mix(out.data(), 64, c.mix_us, c.queued);
    mixer.Mix(out.data(), 64, c.mix_us + 5000, c.queued);  // Still playing: no second record.
    worst = std::max(worst, c.ms);
    total += c.ms;
  }
  mixer.Play(sound, false, 0);
  mixer.Stop(sound);
  mixer.Mix(out.data(), 64, 100000, 0);  // Stopped before it was heard.
  mixer.Play(sound, false, 0);
  mixer.Play(sound, false, 50000);      // Cuts the last play (one voice) before it was heard.
  mixer.Mix(out.data(), 64, 52000, 0);
  const Mixer::Latency latency = mixer.PlayLatency();
  EXPECT_EQ(latency.plays, 5);
  EXPECT_NEAR(latency.worst_ms, std::max(worst, 2.0), 1e-9);
  EXPECT_NEAR(latency.mean_ms, (total + 2.0) / 5, 1e-9);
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
  // Each refusal says why, for the log.
  struct Case { int rate; int channels; std::size_t count; int voices; const char* why; };
  const Case cases[] = {{Mixer::kRate, 1, 0, 3, "no samples"}, {100, 1, 1, 3, "unsupported sample rate"},
                        {Mixer::kRate, 3, 3, 3, "unsupported channel count"}, {Mixer::kRate, 1, 1, 0, "no voices"}};
  const std::vector<std::int16_t> three{1, 2, 3};
  for (const Case& c : cases) {
    const char* why = nullptr;
    EXPECT_EQ(mixer.AddSound(c.rate, c.channels, three.data(), c.count, c.voices, &why), -1);
    EXPECT_STREQ(why, c.why);
  }
}

}  // namespace
