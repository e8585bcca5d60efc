// A small software mixer for backends whose audio output only takes finished PCM (waveOut): sounds held
// whole in memory at the output rate, a few voices per sound taken in turn, loops without a gap, stop
// and pause. No platform calls and no locking: the backend feeding the device serialises access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit {

class Mixer {
 public:
  static constexpr int kRate = 44100;  // Output: 16-bit stereo at this rate, interleaved.
  static constexpr int kChannels = 2;

  // Takes interleaved 16-bit PCM at any rate with one or more channels (mono is doubled, channels past
  // the second are dropped, other rates resampled linearly) and gives it `voices` voices. Returns the
  // sound's handle (0, 1, ...), or -1 for no samples, no voices, or a rate or channel count of 0.
  int AddSound(int rate, int channels, const std::int16_t* samples, std::size_t sample_count, int voices);

  // Starts the sound's next voice in turn from the beginning, cutting what that voice was playing.
  void Play(int handle, bool loop);
  void Stop(int handle);  // Silences every voice of the sound.
  void StopAll();
  void SetPaused(bool paused);  // While paused, Mix gives silence and every voice keeps its place.
  bool Paused() const { return paused_; }

  // Writes `frames` stereo frames (2 * frames samples), the sum of every playing voice, clipped to 16 bits.
  void Mix(std::int16_t* out, std::size_t frames);

  // Frames the sound holds at the output rate; 0 for an invalid handle. Voices playing now, all sounds.
  std::size_t SoundFrames(int handle) const;
  int PlayingVoices() const;

 private:
  struct Voice {
    bool playing = false;
    bool loop = false;
    std::size_t position = 0;  // Next frame to mix.
  };
  struct Sound {
    std::vector<std::int16_t> frames;  // Stereo, at kRate.
    std::vector<Voice> voices;
    std::size_t next_voice = 0;
  };
  bool Valid(int handle) const { return handle >= 0 && static_cast<std::size_t>(handle) < sounds_.size(); }

  std::vector<Sound> sounds_;
  std::vector<std::int32_t> sum_;
  bool paused_ = false;
};

}  // namespace kit
