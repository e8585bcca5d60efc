// What carries the shared mixer's sound to the speakers on Linux: a PulseAudio stream of the game's own
// where a sound server answers (pulse_device.cpp: the server tells of each underrun, and the stream
// deepens while it plays), else SDL's audio device (sdl_device.cpp: ALSA and the rest). Each has an
// audio thread of its own that calls Mixer::Mix and nothing else of the game's; the game thread opens,
// rests, resumes, tends and closes the device, and never waits for that thread while it runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "mixer.h"
#include "output_depth.h"

namespace kit::sdl {

// About 23 ms at 44100 Hz: a play waits at most about that long for the next buffer to start it, and the
// queue the server keeps on a quiet machine. Half of that halves the wait but leaves the sound server so
// little in hand that a quiet visit heard several 6 ms gaps through PulseAudio.
constexpr std::int64_t kFramesPerBuffer = 1024;

// The server's queue: one buffer at first, a buffer deeper after each underrun, up to eight (186 ms); a
// buffer back down after each 30 s without one.
OutputDepthLimits SoundDepthLimits();

struct SoundDeviceReport {
  int underruns = 0;
  double silent_ms = 0.0;
  int deepened = 0;        // Times the queue went deeper.
  double queued_ms = 0.0;  // The queue asked of the device at the end.
};

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  // At rest (window inactive, a dialog open): nothing mixed, no wake-ups; what the device held is played
  // on resume, or played out before it stops. False from Resume: the device is gone.
  virtual void Rest() = 0;
  virtual bool Resume() = 0;
  virtual void Tend() = 0;  // Game thread, once a frame.
  // Ends the audio thread (no Mix after it), then tells how the output went.
  virtual SoundDeviceReport Close() = 0;
};

// Null when no PulseAudio server answers, or SDL_AUDIODRIVER names another driver; logs nothing then.
std::unique_ptr<SoundDevice> OpenPulseDevice(Mixer& mixer);
// Null when SDL has no device that plays the mixer's format; logs why.
std::unique_ptr<SoundDevice> OpenSdlDevice(Mixer& mixer);

// The audio thread's scheduling: raised by the thread itself at its first buffer, to real-time where the
// system allows it, else the highest nice it may have; logged once by the game thread.
class AudioThreadScheduling {
 public:
  void RaiseOnAudioThread();  // Audio thread: its first call on each thread raises it.
  void LogOnce();             // Game thread: once the audio thread has said what it got.

 private:
  std::atomic<bool> known_{false};
  bool logged_ = false;
  int policy_ = 0;
  int priority_ = 0;
  int nice_ = 0;
};

std::int64_t AudioNowUs();  // The audio thread's "now": the same clock as the game thread's plays.

}  // namespace kit::sdl
