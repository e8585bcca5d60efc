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
#include "resampler.h"

// Every allocation through operator new in this program is counted, so a test can see how much memory
// something took while it ran, and whether the audio side (inside Mix) allocated or freed anything. Each
// block carries its size in front of it.
namespace {
std::atomic<std::size_t> live_bytes{0}, peak_bytes{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);
thread_local bool inside_mix = false;  // This thread is the audio side now.
std::atomic<int> allocations_inside_mix{0}, frees_inside_mix{0};
}  // namespace

void* operator new(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) throw std::bad_alloc();
  if (inside_mix) ++allocations_inside_mix;
  *reinterpret_cast<std::size_t*>(block) = size;
  const std::size_t live = live_bytes += size;
  std::size_t peak = peak_bytes;
  while (live > peak && !peak_bytes.compare_exchange_weak(peak, live)) {
  }
  return block + kHeader;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  if (inside_mix) ++frees_inside_mix;
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  live_bytes -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using kit::Mixer;

// Mixes as a device would, the game thread tending the mixer between buffers as it does once a frame.
std::vector<std::int16_t> MixFrames(Mixer& mixer, std::size_t frames, std::size_t chunk) {
  std::vector<std::int16_t> out(frames * 2);
  for (std::size_t done = 0; done < frames; done += chunk) {
    mixer.Mix(out.data() + done * 2, std::min(chunk, frames - done));
    mixer.Tend();
  }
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
// stopped from outside, so the test program then reports the hang and ends with a failure. Without
// threads (the web's wasm) `body` runs here and CTest's time limit catches a hang.
void FinishesWithin(int seconds, const char* what, const std::function<void()>& body) {
  if (!TEST_THREADS) {
    body();
    return;
  }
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

// ---- Fakes that count where the work of preparing a play is done: on the audio side (inside Mix) or
// on the game side (everywhere else).

struct Work {
  std::atomic<int> opens{0}, rewinds{0}, decoders_freed{0};
  std::atomic<int> resamplers_made{0}, resampler_restarts{0}, resamplers_freed{0};
};
Work audio_side, game_side;
Work& Here() { return inside_mix ? audio_side : game_side; }

// A mono decoder of `frames` frames of Pattern at `rate`; `rewinds_work` false makes it one that cannot
// start again.
class CountingStream final : public kit::SoundStream {
 public:
  CountingStream(int rate, std::size_t frames, bool rewinds_work = true) : frames_(frames), rewinds_work_(rewinds_work) {
    rate_ = rate;
    channels_ = 1;
    ++Here().opens;
  }
  ~CountingStream() override { ++Here().decoders_freed; }
  std::size_t Read(std::int16_t* out, std::size_t frames) override {
    const std::size_t n = std::min(frames, frames_ - at_);
    for (std::size_t i = 0; i < n; ++i) out[i] = Pattern(at_ + i);
    at_ += n;
    return n;
  }
  bool Rewind() override {
    ++Here().rewinds;
    at_ = 0;
    return rewinds_work_;
  }

 private:
  std::size_t frames_, at_ = 0;
  bool rewinds_work_;
};

class CountingResampler final : public kit::Resampler {
 public:
  explicit CountingResampler(std::unique_ptr<kit::Resampler> real) : real_(std::move(real)) { ++Here().resamplers_made; }
  ~CountingResampler() override { ++Here().resamplers_freed; }
  long Read(double ratio, long frames, float* out) override { return real_->Read(ratio, frames, out); }
  bool Restart() override {
    ++Here().resampler_restarts;
    return real_->Restart();
  }
  const char* Error() const override { return real_->Error(); }

 private:
  std::unique_ptr<kit::Resampler> real_;
};

std::unique_ptr<kit::Resampler> MakeCountingResampler(int channels, kit::Resampler::Pull pull, void* data, const char** why) {
  auto real = kit::MakeSincResampler(channels, pull, data, why);
  return real ? std::make_unique<CountingResampler>(std::move(real)) : nullptr;
}

// The audio side never prepares a play: it opens no decoder, starts none again, makes or restarts no
// converter, and allocates or frees nothing; the game side does all of it. Played as the game plays: a
// looping streamed music at another rate passing its end again and again, held and streamed sounds at
// other rates played, cutting themselves, played again after their end, stopped. The audio side runs
// between the game's frames on the same thread, and on a thread of its own as a device runs it.
TEST(Mixer, TheAudioSideOnlyMixes) {
  for (const bool own_thread : {false, true}) {
    if (own_thread && !TEST_THREADS) continue;
    SCOPED_TRACE(own_thread ? "audio on its own thread" : "audio between the game's frames");
    for (Work* work : {&audio_side, &game_side})
      for (auto* count : {&work->opens, &work->rewinds, &work->decoders_freed, &work->resamplers_made,
                          &work->resampler_restarts, &work->resamplers_freed})
        *count = 0;
    allocations_inside_mix = frees_inside_mix = 0;
    std::vector<std::string> log;
    {
      kit::MixerParts parts;
      parts.log = [&log](const std::string& line) { log.push_back(line); };
      parts.make_resampler = MakeCountingResampler;
      Mixer mixer(parts);
      const int music = mixer.AddStreamedSound(22050, 1, [] { return std::make_unique<CountingStream>(22050, 1500); }, 1);
      const int once = mixer.AddStreamedSound(32000, 1, [] { return std::make_unique<CountingStream>(32000, 2000); }, 2);
      std::vector<std::int16_t> pattern(1000);
      for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = Pattern(i);
      const int held = mixer.AddSound(11025, 1, pattern.data(), pattern.size(), 2);
      ASSERT_EQ(held, 2);
      std::vector<std::int16_t> out(512 * 2);
      int buffers_with_music = 0;
      auto mix = [&] {
        inside_mix = true;
        mixer.Mix(out.data(), 512);
        inside_mix = false;
      };
      std::atomic<bool> stop{false};
      std::atomic<int> buffers_mixed{0};
      std::thread audio;
      if (own_thread) {
        audio = std::thread([&] {
          inside_mix = true;
          while (!stop) {
            mixer.Mix(out.data(), 512);
            ++buffers_mixed;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          inside_mix = false;  // What the thread frees as it ends is not the mixer's.
        });
      }
      mixer.Play(music, true);
      for (int frame = 0; frame < 150; ++frame) {
        if (frame % 4 == 0) mixer.Play(held, false);  // Two voices: every third play cuts one.
        if (frame % 9 == 0) mixer.Play(once, false);
        if (frame % 31 == 30) mixer.Stop(once);
        if (own_thread) {
          // At least a buffer a frame, however busy the machine, so the loop passes its end again and again.
          while (buffers_mixed <= frame) std::this_thread::sleep_for(std::chrono::microseconds(200));
        } else {
          mix();
          buffers_with_music += std::any_of(out.begin(), out.end(), [](std::int16_t v) { return v != 0; }) ? 1 : 0;
        }
        mixer.Tend();
      }
      mixer.StopAll();
      if (own_thread) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop = true;
        audio.join();
      } else {
        mix();
        EXPECT_EQ(buffers_with_music, 150);  // The music went on through every pass.
        EXPECT_EQ(log, std::vector<std::string>{});
      }
      mixer.Tend();
      EXPECT_EQ(mixer.PlayingVoices(), 0);
    }
    std::printf("%s: game side %d opens, %d rewinds, %d converters made, %d restarted; audio side %d, %d, %d, %d\n",
                own_thread ? "own thread" : "same thread", game_side.opens.load(), game_side.rewinds.load(),
                game_side.resamplers_made.load(), game_side.resampler_restarts.load(), audio_side.opens.load(),
                audio_side.rewinds.load(), audio_side.resamplers_made.load(), audio_side.resampler_restarts.load());
    EXPECT_EQ(audio_side.opens, 0);
    EXPECT_EQ(audio_side.rewinds, 0);
    EXPECT_EQ(audio_side.decoders_freed, 0);
    EXPECT_EQ(audio_side.resamplers_made, 0);
    EXPECT_EQ(audio_side.resampler_restarts, 0);
    EXPECT_EQ(audio_side.resamplers_freed, 0);
    EXPECT_EQ(allocations_inside_mix, 0);
    EXPECT_EQ(frees_inside_mix, 0);
    // The script did make the game side do that work: loops passed their end, voices played again.
    EXPECT_GE(game_side.rewinds, own_thread ? 5 : 20);
    EXPECT_GE(game_side.resampler_restarts, 10);
    EXPECT_EQ(game_side.opens, game_side.decoders_freed);
    EXPECT_EQ(game_side.resamplers_made, game_side.resamplers_freed);
  }
}

// A converter that makes silence and fails at its `reads`-th read.
class FailingResampler final : public kit::Resampler {
 public:
  FailingResampler(int channels, int reads) : channels_(channels), left_(reads) {}
  long Read(double, long frames, float* out) override {
    if (--left_ <= 0) return -1;
    std::fill(out, out + frames * channels_, 0.0f);
    return frames;
  }
  bool Restart() override { return true; }
  const char* Error() const override { return "a fault put in by the test"; }

 private:
  int channels_;
  int left_;
};

// Every play refused and every play stopped early is one line in the log, with why, written on the game
// side; a play refused returns false. Handle -1 (a load that failed, logged then) is refused in silence.
TEST(Mixer, EachRefusalAndEarlyStopIsLoggedWithWhy) {
  struct Case {
    const char* name;
    kit::ResamplerMaker make_resampler;  // Null: the real one.
    std::function<void(Mixer&)> act;
    const char* line;  // Null: none.
  };
  auto streamed = [](Mixer& mixer, int voices, std::function<std::unique_ptr<kit::SoundStream>(int)> open) {
    auto opened = std::make_shared<int>(0);
    const int sound = mixer.AddStreamedSound(22050, 1, [=] { return open((*opened)++); }, voices);
    mixer.NameSound(sound, "sound/music.ogg");
    return sound;
  };
  auto pattern_sound = [](Mixer& mixer, int rate, int voices) {
    std::vector<std::int16_t> pattern(1000);
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = Pattern(i);
    const int sound = mixer.AddSound(rate, 1, pattern.data(), pattern.size(), voices);
    mixer.NameSound(sound, "sound/take.wav");
    return sound;
  };
  auto mix = [](Mixer& mixer, int buffers) {
    std::vector<std::int16_t> out(2 * 512);
    inside_mix = true;
    for (int i = 0; i < buffers; ++i) mixer.Mix(out.data(), 512);
    inside_mix = false;
  };
  const Case cases[] = {
      {"no such sound", nullptr, [](Mixer& mixer) { EXPECT_FALSE(mixer.Play(7, false)); },
       "sound not played: there is no sound 7"},
      {"a failed load's handle", nullptr, [](Mixer& mixer) { EXPECT_FALSE(mixer.Play(-1, true)); }, nullptr},
      {"a decoder that will not open", nullptr,
       [&](Mixer& mixer) {
         // One decoder only: the one the mixer opened when the sound was added, the first voice's.
         const int sound = streamed(mixer, 2, [](int n) { return n < 1 ? std::make_unique<CountingStream>(22050, 1500) : nullptr; });
         EXPECT_TRUE(mixer.Play(sound, false));
         EXPECT_FALSE(mixer.Play(sound, false));
       },
       "sound not played: sound/music.ogg (its decoder would not start)"},
      {"no converter", [made = std::make_shared<int>(0)](int channels, kit::Resampler::Pull, void*, const char** why)
           -> std::unique_ptr<kit::Resampler> {
         if ((*made)++ == 0) return std::make_unique<FailingResampler>(channels, 1000);
         *why = "out of converters";
         return nullptr;
       },
       [&](Mixer& mixer) {
         const int sound = pattern_sound(mixer, 22050, 2);
         EXPECT_TRUE(mixer.Play(sound, false));
         EXPECT_FALSE(mixer.Play(sound, false));
       },
       "sound not played: sound/take.wav (no resampler: out of converters)"},
      {"an audio side that takes no commands", nullptr,
       [&](Mixer& mixer) {
         const int sound = pattern_sound(mixer, Mixer::kRate, 1);
         for (std::size_t i = 0; i < Mixer::kCommands; ++i) ASSERT_TRUE(mixer.Play(sound, false));
         EXPECT_FALSE(mixer.Play(sound, false));
       },
       "sound not played: sound/take.wav (the audio output has not taken the last 256 commands)"},
      {"a converter failing part-way",
       [](int channels, kit::Resampler::Pull, void*, const char**) -> std::unique_ptr<kit::Resampler> {
         return std::make_unique<FailingResampler>(channels, 3);
       },
       [&](Mixer& mixer) {
         const int sound = pattern_sound(mixer, 22050, 1);
         EXPECT_TRUE(mixer.Play(sound, true));
         mix(mixer, 4);
         EXPECT_EQ(mixer.PlayingVoices(), 0);
         mixer.Tend();
       },
       "sound stopped: sound/take.wav (its resampler failed: a fault put in by the test)"},
      {"a loop's next pass not ready in time", nullptr,
       [&](Mixer& mixer) {
         const int sound = streamed(mixer, 1, [](int) { return std::make_unique<CountingStream>(22050, 1500); });
         EXPECT_TRUE(mixer.Play(sound, true));
         mix(mixer, 20);  // Past two passes with no Tend between.
         EXPECT_EQ(mixer.PlayingVoices(), 0);
         mixer.Tend();
         mix(mixer, 1);
         mixer.Tend();
       },
       "sound stopped: sound/music.ogg (its loop's next pass was not ready when the last one ended)"},
      {"a loop whose decoder will not start again", nullptr,
       [&](Mixer& mixer) {
         // Three decoders that cannot start again: the one opened as it was added (which cannot start the
         // play), one for each of the first two passes; none for the third.
         const int sound = streamed(mixer, 1, [](int n) { return n < 3 ? std::make_unique<CountingStream>(22050, 1500, false) : nullptr; });
         EXPECT_TRUE(mixer.Play(sound, true));
         for (int i = 0; i < 20; ++i) {
           mix(mixer, 1);
           mixer.Tend();
         }
         EXPECT_EQ(mixer.PlayingVoices(), 0);
       },
       "sound stops after this pass: sound/music.ogg (its decoder would not start again)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    kit::MixerParts parts;
    parts.log = [&log](const std::string& line) {
      EXPECT_FALSE(inside_mix) << "logged from the audio side: " << line;
      log.push_back(line);
    };
    if (c.make_resampler) parts.make_resampler = c.make_resampler;
    Mixer mixer(parts);
    c.act(mixer);
    EXPECT_EQ(log, c.line != nullptr ? std::vector<std::string>{c.line} : std::vector<std::string>{});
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
