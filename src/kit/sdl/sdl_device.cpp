// Sound through SDL's own audio device, where no PulseAudio server answers (ALSA and SDL's other
// drivers). SDL's audio thread asks for the next short buffer and the mixer fills it, holding the device's
// lock, which the game thread never takes.
//
// Each buffer asked for is set against the clock (OutputDepth): asked for later than the device's own
// queue covers, it played silence. After such an underrun the device is opened again with buffers one
// step larger, which is how SDL's drivers size their queue, at the cost of the short silence reopening
// takes. At rest the device is closed once what it holds has played: no
// mixing, no wake-ups (SDL keeps a paused device's thread writing silence); it opens again on resume.
#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "kit.h"
#include "sdl/sdl_backend.h"
#include "sdl/sound_device.h"

namespace kit::sdl {
namespace {

class SdlDevice final : public SoundDevice {
 public:
  explicit SdlDevice(Mixer& mixer) : mixer_(mixer) {}

  bool Open(std::int64_t depth, bool first_open);
  void Rest() override;
  bool Resume() override;
  void Tend() override;
  SoundDeviceReport Close() override;

 private:
  static void Feed(void* userdata, Uint8* stream, int bytes);

  Mixer& mixer_;
  SDL_AudioDeviceID device_ = 0;  // 0 while closed at rest.
  // Audio thread only while the device is open; the game thread's between a close and the next open.
  OutputDepth depth_{SoundDepthLimits()};
  std::int64_t handed_ = 0;
  std::int64_t opened_depth_ = 0;  // The queue the device was opened with, in frames.
  int deepened_ = 0;
  std::atomic<std::int64_t> wanted_depth_{0};  // What the audio thread's OutputDepth asks for now.
  // Opened again after a rest: the first buffer is silence. A sound server that is already playing other
  // streams may start a new one a little in the past (PulseAudio rewinds its sink), and what falls
  // there is never heard: silence loses nothing.
  bool lead_in_ = false;
  AudioThreadScheduling scheduling_;
};

// SDL's audio thread: the next buffer, with the device's lock held by SDL (no other thread takes it).
void SdlDevice::Feed(void* userdata, Uint8* stream, int bytes) {
  SdlDevice& out = *static_cast<SdlDevice*>(userdata);
  out.scheduling_.RaiseOnAudioThread();
  const std::size_t frames = std::size_t(bytes) / (Mixer::kChannels * sizeof(std::int16_t));
  const std::int64_t now = AudioNowUs();
  // The device asks when it has played (nearly) all it was handed: what it holds is its own queue.
  out.depth_.Played(out.handed_, now);
  out.depth_.Handed(std::int64_t(frames));
  out.handed_ += std::int64_t(frames);
  out.wanted_depth_.store(out.depth_.TargetFrames(), std::memory_order_relaxed);
  if (out.lead_in_) {
    out.lead_in_ = false;
    SDL_memset(stream, 0, std::size_t(bytes));
    return;
  }
  out.mixer_.Mix(reinterpret_cast<std::int16_t*>(stream), frames, now, 0);
}

// Opens the device with buffers of `depth` frames, running. False when it will not open as the
// mixer needs; the first open logs why, and what opened. Opened again (after a rest), it starts with a
// buffer of silence.
bool SdlDevice::Open(std::int64_t depth, bool first_open) {
  SDL_AudioSpec wanted{};
  wanted.freq = Mixer::kRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = Mixer::kChannels;
  // SDL's drivers size their own queue by the buffer (ALSA two periods of it, PulseAudio its latency).
  wanted.samples = Uint16(std::min<std::int64_t>(depth, 8 * kFramesPerBuffer));
  wanted.callback = Feed;
  wanted.userdata = this;
  SDL_AudioSpec got{};
  // Rate, format and channels are the mixer's: SDL converts when the hardware differs. Only the buffer
  // may change, to what the device can do.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device == 0) {
    if (first_open) Log("audio device unavailable: running silently");
    return false;
  }
  if (got.freq != wanted.freq || got.format != wanted.format || got.channels != wanted.channels) {
    // SDL promises not to change these; a device that did would play everything wrong.
    SDL_CloseAudioDevice(device);
    if (first_open) Log("audio device unavailable (it would not take 44100 Hz 16-bit stereo): running silently");
    return false;
  }
  opened_depth_ = got.samples;
  // A driver keeps only part of its queue ahead of the speaker (PulseAudio held 80-95 ms of a 150 ms
  // stream; the default one-buffer stream rode out a stall of about 16 ms): a buffer asked for later than
  // half the depth after the last was heard as silence.
  depth_.Holds(opened_depth_ / 2);
  wanted_depth_.store(depth_.TargetFrames(), std::memory_order_relaxed);
  device_ = device;
  lead_in_ = !first_open;
  if (first_open) {
    char line[160];
    std::snprintf(line, sizeof line, "audio open: %s, %d Hz, %u frames a buffer", SDL_GetCurrentAudioDriver(),
                  got.freq, unsigned(got.samples));
    Log(line);
  }
  SDL_PauseAudioDevice(device, 0);  // Runs from now on: silence until a sound plays.
  return true;
}

// Stops the device once what it was handed has been heard, and closes it: nothing is lost, and the
// mixer's voices stand where the last buffer left them.
void SdlDevice::Rest() {
  if (device_ == 0) return;
  SDL_PauseAudioDevice(device_, 1);  // No more buffers are mixed; the server plays out what it holds.
  SDL_Delay(Uint32((opened_depth_ + kFramesPerBuffer) * 1000 / Mixer::kRate + 5));
  SDL_CloseAudioDevice(device_);  // Waits for the audio thread to end.
  device_ = 0;
  depth_.Rest(AudioNowUs());
}

bool SdlDevice::Resume() { return device_ != 0 || Open(depth_.TargetFrames(), false); }

void SdlDevice::Tend() {
  scheduling_.LogOnce();
  // After an underrun: the device asked for more, at the cost of the short silence reopening takes.
  if (device_ != 0 && wanted_depth_.load(std::memory_order_relaxed) > opened_depth_) {
    Rest();
    ++deepened_;
    if (!Open(depth_.TargetFrames(), false)) Log("audio device lost: running silently");
  }
}

SoundDeviceReport SdlDevice::Close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);  // Waits for the audio thread to end.
  device_ = 0;
  scheduling_.LogOnce();
  return {depth_.Underruns(), depth_.StarvedMs(), deepened_, double(opened_depth_) * 1000.0 / Mixer::kRate};
}

}  // namespace

std::unique_ptr<SoundDevice> OpenSdlDevice(Mixer& mixer) {
  auto device = std::make_unique<SdlDevice>(mixer);
  if (!device->Open(kFramesPerBuffer, true)) return nullptr;
  return device;
}

}  // namespace kit::sdl
