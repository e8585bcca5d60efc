// The software mixer every backend that feeds raw PCM shares (SDL's audio device, waveOut): sounds held
// whole or decoded while playing, a few voices per sound taken in turn, each play resampled to the
// output rate on its own (so a loop runs through the resampler without a seam), loops without a gap,
// stop and pause, and a record of how long each play waited to be heard.
//
// Two threads share it and neither ever waits for the other: the audio thread calls only Mix, the game
// thread every other function. They pass plays through a fixed ring of commands one way and a stack of
// finished plays the other (audio_handoff.h), never a lock. Everything that takes time, memory or a lock
// of its own happens on the game thread: opening decoders and starting them again, making and
// restarting converters, freeing them, and the log. A play is prepared there whole and handed over; a
// looping streamed sound's next pass is ready before the one playing ends. The audio thread only
// decodes and converts onward, mixes, and swaps pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "decode/sound_decode.h"
#include "resampler.h"

namespace kit {

struct MixerParts {
  // Where the mixer says why it refused a play or stopped one early: one line each, always on the game
  // thread (Play, Stop, Tend). Null: nowhere.
  std::function<void(const std::string& line)> log;
  ResamplerMaker make_resampler = MakeSincResampler;
};

class Mixer {
 public:
  static constexpr int kRate = 44100;  // Output: 16-bit stereo at this rate, interleaved.
  static constexpr int kChannels = 2;
  // Commands (plays, stops) the audio side may be behind; past that Play refuses rather than wait.
  static constexpr std::size_t kCommands = 256;

  Mixer();
  explicit Mixer(MixerParts parts);
  ~Mixer();  // Once the audio thread has stopped calling Mix.
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // ---- Game thread.

  // Takes interleaved 16-bit PCM at any rate with one or two channels (mono goes to both sides) and
  // gives it `voices` voices. Returns the sound's handle (0, 1, ...), or -1 for no samples, no voices, or
  // a rate or channel count it cannot take; then `why` (when given) says which, for the log.
  int AddSound(int rate, int channels, const std::int16_t* samples, std::size_t sample_count, int voices,
               const char** why = nullptr);
  // The same for what LoadSoundFile gave: held sounds as above, a streamed one decoded while it plays.
  int AddSound(LoadedSound sound, int voices, const char** why = nullptr);
  // A sound decoded while it plays, from decoders `open` gives: each at the sound's first frame, at
  // `rate` with `channels`. Refused like AddSound, and when `open` gives no such decoder.
  using StreamOpener = std::function<std::unique_ptr<SoundStream>()>;
  int AddStreamedSound(int rate, int channels, StreamOpener open, int voices, const char** why = nullptr);
  // How the log names the sound (its file); "sound <handle>" until then.
  void NameSound(int handle, std::string name);

  // Prepares the sound's next voice in turn from the beginning (decoder at its first frame, converter
  // fresh) and hands it over; the next Mix starts it, cutting what that voice was playing. `now_us` is
  // the backend's clock, for the latency record. False when refused, said in the log with why: no such
  // sound, a decoder that will not start, no converter, or an audio side that has stopped taking
  // commands. Handle -1, what a failed load gives (logged then), is refused without a line.
  bool Play(int handle, bool loop, std::int64_t now_us = 0);
  void Stop(int handle);  // Silences every voice of the sound from the next Mix.
  void StopAll();
  void SetPaused(bool paused);  // While paused, Mix gives silence and every voice keeps its place.
  bool Paused() const;
  // Takes back what the audio side has finished with: keeps each voice's last play to prepare its next
  // one and frees the rest, logs why a play stopped early, and readies the next pass of each looping
  // streamed sound. Call it often (the backends do once a frame); Play does too.
  void Tend();

  // Frames the sound holds at its own rate (0 for an invalid or streamed handle); voices started and
  // neither stopped nor yet finished by the audio side.
  std::size_t SoundFrames(int handle) const;
  int PlayingVoices() const;

  // ---- Audio thread.

  // Writes `frames` stereo frames (2 * frames samples), the sum of every playing voice, clipped to 16
  // bits, after taking the commands handed over since the last Mix. `now_us` is when these frames are
  // handed to the platform, on the clock Play was given, and `queued_frames` how many frames handed
  // earlier will still sound before them: together they tell each play started here how long after its
  // Play it will be heard (the device's own delay aside). Never allocates, frees, opens or waits.
  void Mix(std::int16_t* out, std::size_t frames, std::int64_t now_us = 0, std::size_t queued_frames = 0);

  // ---- Either thread, once the audio side has stopped (the device closed).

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
};

}  // namespace kit
