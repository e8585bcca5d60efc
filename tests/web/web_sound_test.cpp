// The web backend's sound half (src/kit/web/sound.cpp) with the page's own kit_web.js, under node on a
// stand-in for Web Audio whose clock the test moves (fake_web_audio.js): a streamed voice left behind by
// the clock goes on where the clock has got to, stopping is not running dry, fewer than one voice means
// one, and every sound the page cannot play is logged with why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "decode/sound_decode.h"
#include "file_bytes.h"
#include "kit.h"

extern "C" {
void test_audio_start();
void test_audio_remove(int gone);
void test_audio_advance(double seconds);
double test_audio_now();
int test_audio_sources();
double test_audio_source_start(int index);
int test_audio_source_frames(int index);
int test_audio_source_sample(int index, int frame);
int test_audio_voices(int handle);
int test_audio_sounding(int handle);
int test_logged(const char* text);
}

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 8000;
constexpr double kFrame = 1.0 / 60;

// Frame i of the test sounds: noise, so a block found at the wrong place in the sound cannot match.
std::int16_t Pattern(std::size_t i) { return std::int16_t(int(((i * 2654435761u) >> 13) % 21845) - 10922); }

// A mono 16-bit WAV of `frames` frames of the pattern.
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

// A sound held whole (a second) and one decoded while it plays (just over the longest held).
const std::size_t kLongFrames = std::size_t(kit::kLongestHeldSeconds + 10) * kRate;

class WebSound : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / "netaporon-web-sound";
    fs::create_directories(dir);
    std::ofstream(dir / "short.wav", std::ios::binary) << PatternWav(kRate, kRate);
    std::ofstream(dir / "long.wav", std::ios::binary) << PatternWav(kRate, kLongFrames);
    test_audio_start();
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }
  static std::string Path(const char* name) { return (dir / name).string(); }

  // Frames of the game run for `seconds` of the audio clock, each pumping as the game's loop does.
  static void RunFrames(double seconds) {
    for (double run = 0; run < seconds; run += kFrame) {
      test_audio_advance(kFrame);
      kit::PumpMessages();
    }
  }
  // Seconds scheduled ahead of the clock by the last block.
  static double Ahead() {
    const int last = test_audio_sources() - 1;
    return test_audio_source_start(last) + test_audio_source_frames(last) / double(kRate) - test_audio_now();
  }

  static fs::path dir;
};
fs::path WebSound::dir;

// The game stalls (no frame, the audio clock running on) for longer than the voice was scheduled ahead.
// Once the frames come again the voice is scheduled at once, and a block heard at time t holds the sound's
// frame (t - start) * rate, as if it had never stopped: a loop wraps round, a sound played once has ended.
TEST_F(WebSound, AStreamedVoiceLeftBehindByTheClockGoesOnWhereTheClockIs) {
  struct Case { const char* what; kit::PlayMode mode; double stall; bool goes_on; };
  const Case cases[] = {{"three seconds", kit::PlayMode::Loop, 3.0, true},
                        {"longer than the sound", kit::PlayMode::Loop, 400.0, true},
                        {"past the end of a sound played once", kit::PlayMode::Once, 300.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int music = kit::LoadSound(Path("long.wav").c_str(), 1);
    ASSERT_GT(music, 0);
    const int first = test_audio_sources();
    kit::PlaySound(music, c.mode, true);
    ASSERT_GT(test_audio_sources(), first);
    const double start = test_audio_source_start(first);
    RunFrames(0.5);
    EXPECT_GE(Ahead(), 1.0);
    const int before = test_audio_sources();

    test_audio_advance(c.stall);
    EXPECT_EQ(test_audio_sounding(music), 0) << "the page says a voice that ran dry is sounding";
    kit::PumpMessages();
    if (!c.goes_on) {
      EXPECT_EQ(test_audio_sources(), before) << "a sound played once went on past its end";
      EXPECT_EQ(test_audio_sounding(music), 0);
      continue;
    }
    ASSERT_GT(test_audio_sources(), before) << "nothing scheduled after the stall";
    const double when = test_audio_source_start(before);
    EXPECT_GE(when, test_audio_now());
    EXPECT_LE(when, test_audio_now() + 0.05);
    EXPECT_EQ(test_audio_sounding(music), 1);
    EXPECT_GE(Ahead(), 1.0);
    const auto at = std::size_t(std::llround((when - start) * kRate));
    int wrong = 0;
    for (int k = 0; k < test_audio_source_frames(before); ++k)
      wrong += test_audio_source_sample(before, k) != Pattern((at + std::size_t(k)) % kLongFrames);
    EXPECT_EQ(wrong, 0) << "the block heard at " << when - start << " s is not the sound's frames there";

    // Stopped is not run dry: nothing more is scheduled, however long the clock runs.
    kit::StopSound(music);
    const int stopped = test_audio_sources();
    RunFrames(0.5);
    test_audio_advance(3.0);
    RunFrames(0.5);
    EXPECT_EQ(test_audio_sources(), stopped);
    EXPECT_EQ(test_audio_sounding(music), 0);
  }
}

// Fewer than one voice is one voice, held or streamed: a second play cuts the first.
TEST_F(WebSound, FewerThanOneVoiceMeansOne) {
  for (const int voices : {0, -1}) {
    for (const char* name : {"short.wav", "long.wav"}) {
      SCOPED_TRACE(std::string(name) + " with " + std::to_string(voices) + " voices");
      const int sound = kit::LoadSound(Path(name).c_str(), voices);
      ASSERT_GT(sound, 0);
      EXPECT_EQ(test_audio_voices(sound), 1);
      kit::PlaySound(sound, kit::PlayMode::Loop, true);
      kit::PlaySound(sound, kit::PlayMode::Loop, true);
      RunFrames(0.1);
      EXPECT_EQ(test_audio_sounding(sound), 1);
      kit::StopSound(sound);
    }
  }
}

// Every sound the page refuses gives -1 and a line in the log that names it and says why.
TEST_F(WebSound, EveryRefusalIsLoggedWithWhy) {
  std::ofstream(dir / "junk.wav", std::ios::binary) << std::string(5000, 'x');
  // Web Audio takes no rate below 3 kHz, held or streamed.
  std::ofstream(dir / "slow.wav", std::ios::binary) << PatternWav(2000, 2000);
  std::ofstream(dir / "slow_long.wav", std::ios::binary)
      << PatternWav(2000, std::size_t(kit::kLongestHeldSeconds + 1) * 2000);
  struct Case { std::string path; bool audio; std::string why; };
  const Case cases[] = {
      {"", true, "no file named"},
      {Path("missing.wav"), true, kit::Describe(kit::ReadProblem::Missing)},
      {Path("junk.wav"), true, "not a sound the kit can decode"},
      {Path("slow.wav"), true, "refused by Web Audio"},
      {Path("slow_long.wav"), true, "refused by Web Audio"},
      {Path("short.wav"), false, "audio unavailable: running silently"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + ": " + c.why);
    test_audio_remove(c.audio ? 0 : 1);
    EXPECT_EQ(kit::LoadSound(c.path.empty() ? nullptr : c.path.c_str(), 3), -1);
    test_audio_remove(0);
    const std::string line = "sound not loaded: " + (c.path.empty() ? "(no name)" : c.path) + " (" + c.why + ")";
    EXPECT_TRUE(test_logged(line.c_str())) << "no line " << line;
  }
}

}  // namespace
