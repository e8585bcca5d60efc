// The software mixer every backend that feeds raw PCM shares (SDL's audio device, waveOut): sounds held
// whole or decoded while playing, a few voices per sound taken in turn, each voice resampled to the
// output rate on its own (so a loop runs through the resampler without a seam), loops without a gap,
// stop and pause, and a record of how long each play waited to be heard. No platform calls and no
// locking: the backend feeding the device serialises access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sound_decode.h"

namespace kit {

class Mixer {
 public:
  static constexpr int kRate = 44100;  // Output: 16-bit stereo at this rate, interleaved.
  static constexpr int kChannels = 2;

  Mixer();
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // Takes interleaved 16-bit PCM at any rate with one or two channels (mono goes to both sides) and
  // gives it `voices` voices. Returns the sound's handle (0, 1, ...), or -1 for no samples, no voices, or
  // a rate or channel count it cannot take; then `why` (when given) says which, for the log.
  int AddSound(int rate, int channels, const std::int16_t* samples, std::size_t sample_count, int voices,
               const char** why = nullptr);
  // The same for what LoadSoundFile gave: held sounds as above, a streamed one gets a decoder per voice.
  int AddSound(LoadedSound sound, int voices, const char** why = nullptr);
  // A sound decoded while it plays, from decoders `open` gives: each at the sound's first frame, at
  // `rate` with `channels`. Refused like AddSound, and when `open` gives no such decoder.
  using StreamOpener = std::function<std::unique_ptr<SoundStream>()>;
  int AddStreamedSound(int rate, int channels, StreamOpener open, int voices, const char** why = nullptr);

  // Starts the sound's next voice in turn from the beginning, cutting what that voice was playing.
  // `now_us` is the backend's clock, for the latency record.
  void Play(int handle, bool loop, std::int64_t now_us = 0);
  void Stop(int handle);  // Silences every voice of the sound.
  void StopAll();
  void SetPaused(bool paused);  // While paused, Mix gives silence and every voice keeps its place.
  bool Paused() const { return paused_; }

  // Writes `frames` stereo frames (2 * frames samples), the sum of every playing voice, clipped to 16
  // bits. `now_us` is when these frames are handed to the platform, on the clock Play was given, and
  // `queued_frames` how many frames handed earlier will still sound before them: together they tell
  // each play started here how long after its Play it will be heard (the device's own delay aside).
  void Mix(std::int16_t* out, std::size_t frames, std::int64_t now_us = 0, std::size_t queued_frames = 0);

  // Frames the sound holds at its own rate (0 for an invalid or streamed handle); voices playing now.
  std::size_t SoundFrames(int handle) const;
  int PlayingVoices() const;

  // Plays that have been heard since the mixer was made, and the longest and mean wait among them, in ms.
  // A play is counted once, in the Mix that writes its first frame (every play starts at the start of a
  // Mix's buffer): its wait is that Mix's `now_us` less its Play's `now_us`, plus `queued_frames` at the
  // output rate, the queue depth the feeder reports. What the device holds past that queue is not in it.
  // A play stopped or cut by another before any Mix wrote it is not counted, nor a play while paused
  // until the Mix after the pause ends.
  struct Latency {
    int plays = 0;
    double worst_ms = 0.0;
    double mean_ms = 0.0;
  };
  Latency PlayLatency() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool paused_ = false;
};

}  // namespace kit
