// Sounds through SDL's audio device and the shared mixer: the game's own files load with their lengths,
// voices take turns, stop silences them all, and a broken file or a missing device gives -1 without a crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit.h"
#include "sdl/sdl_backend.h"

namespace {

const std::string kAssets = std::string(SOURCE_DIR) + "/assets/";

class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    kit::sdl::OpenAudio();
  }
  void TearDown() override { kit::sdl::CloseAudio(); }
};

TEST_F(Sound, GameSoundsLoadWithTheirLengths) {
  struct Case { const char* file; double min_s; double max_s; };
  const Case cases[] = {{"sound/bgm.mp3", 30.0, 60.0}, {"sound/se1.mp3", 0.01, 0.4}, {"sound/se2.mp3", 1.0, 3.0}};
  for (const auto& c : cases) {
    const int handle = kit::LoadSound((kAssets + c.file).c_str(), 3);
    ASSERT_GE(handle, 0) << c.file;
    const double seconds = kit::sdl::SoundSeconds(handle);
    EXPECT_GE(seconds, c.min_s) << c.file;
    EXPECT_LE(seconds, c.max_s) << c.file;
  }
}

TEST_F(Sound, PlaysTakeVoicesInTurnAndStopSilencesAll) {
  const int take = kit::LoadSound((kAssets + "sound/se2.mp3").c_str(), 3);
  const int music = kit::LoadSound((kAssets + "sound/bgm.mp3").c_str(), 3);
  ASSERT_GE(take, 0);
  ASSERT_GE(music, 0);
  kit::PlaySound(music, kit::PlayMode::Loop, true);
  EXPECT_EQ(kit::sdl::PlayingVoices(), 1);
  // Each play takes the next of the three voices; the fourth cuts the first and starts it again.
  for (int play = 0; play < 4; ++play) {
    kit::PlaySound(take, kit::PlayMode::Once, true);
    EXPECT_EQ(kit::sdl::PlayingVoices(), 1 + (play < 3 ? play + 1 : 3)) << "play " << play;
  }
  kit::StopSound(take);
  EXPECT_EQ(kit::sdl::PlayingVoices(), 1);  // The music plays on.
  kit::StopSound(take);  // Harmless when stopped.
  for (int invalid : {-1, 99}) {
    kit::PlaySound(invalid, kit::PlayMode::Once, true);
    kit::StopSound(invalid);
  }
  EXPECT_EQ(kit::sdl::PlayingVoices(), 1);
  kit::StopSound(music);
  EXPECT_EQ(kit::sdl::PlayingVoices(), 0);
}

// Fewer than one voice is one voice, as on every backend: the sound loads, and a second play cuts the first.
TEST_F(Sound, FewerThanOneVoiceMeansOne) {
  for (const int voices : {0, -1}) {
    const int take = kit::LoadSound((kAssets + "sound/se2.mp3").c_str(), voices);
    ASSERT_GE(take, 0) << voices << " voices";
    for (int play = 0; play < 2; ++play) {
      kit::PlaySound(take, kit::PlayMode::Once, true);
      EXPECT_EQ(kit::sdl::PlayingVoices(), 1) << voices << " voices, play " << play;
    }
    kit::StopSound(take);
  }
}

TEST_F(Sound, BrokenFilesGiveMinusOne) {
  const std::string dir = testing::TempDir();
  struct Case { const char* name; std::string bytes; };
  const Case cases[] = {
      {"garbage.mp3", "not a sound at all"},
      {"short.wav", "RIFF\x04\0\0\0WA"},  // Too short to tell a format by.
      {"tag_only.mp3", std::string("ID3\x03\0\0\0\0\0\0", 10)},
      // A tag whose text frame claims more bytes than the tag holds: the mixer's own tag reader would
      // read past its buffer on this one and crash the game at start-up.
      {"hostile_tag.mp3",
       std::string("ID3\x03\0\0\0\0\0\x10TIT2\0\0\0\x06", 18) + std::string(64, '\0') +
           std::string("\xff\xfe", 2) + std::string(21, '\0') + "\xf4itle"},
      {"tag_past_end.mp3", std::string("ID3\x03\0\0\x7f\x7f\x7f\x7f", 10) + std::string(40, 'x')}};
  for (const auto& c : cases) {
    const std::string path = dir + c.name;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) std::fwrite(c.bytes.data(), 1, c.bytes.size(), f), std::fclose(f);
    EXPECT_EQ(kit::LoadSound(path.c_str(), 3), -1) << c.name;
  }
  for (const std::string& path : {dir + "missing.mp3", dir}) EXPECT_EQ(kit::LoadSound(path.c_str(), 3), -1) << path;
}

TEST(SoundWithoutDevice, EveryLoadFails) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  kit::sdl::OpenAudio();
  EXPECT_EQ(kit::LoadSound((kAssets + "sound/se1.mp3").c_str(), 3), -1);
  kit::PlaySound(0, kit::PlayMode::Once, true);
  kit::StopSound(0);
  kit::sdl::PauseAllVoices();
  kit::sdl::ResumeAllVoices();
  EXPECT_EQ(kit::sdl::PlayingVoices(), 0);
  kit::sdl::CloseAudio();
}

}  // namespace
