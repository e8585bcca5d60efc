// Sounds through SDL's own audio device, mixed by the shared Mixer. SDL's audio thread asks for the next
// short buffer and the mixer fills it, holding the device's lock, which the game thread never takes: it
// hands plays to the mixer through its lock-free queue, prepared (decoders opened or started again,
// converters made) on the game thread, so the audio thread never waits for it. Sounds up to a few
// minutes are decoded whole at load, longer ones (music) while they play. With no audio device the game
// runs silently: every LoadSound fails, named in the log, and nothing else changes.
//
// The audio thread takes real-time scheduling where the system gives it, else the highest nice it may
// have; the log says which it got. Each buffer asked for is set against the clock
// (OutputDepth): asked for later than the sound server's own queue covers, the server played silence.
// After such an underrun the device is opened again with the server asked to hold one step more
// (PulseAudio's PULSE_LATENCY_MSEC, read by libpulse when a stream connects); it comes back down, a
// step each quiet while, the next time the device opens (after a rest). At rest (window inactive, a
// dialog open) the device is closed once what it holds has played: no mixing, no wake-ups; it opens
// again on resume and every voice goes on from where it stopped.
#include <SDL.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "asset_folder.h"
#include "decode/sound_decode.h"
#include "kit.h"
#include "mixer.h"
#include "output_depth.h"
#include "sdl/sdl_backend.h"

namespace kit::sdl {
namespace {

// About 23 ms at 44100 Hz: a play waits at most about that long for the next buffer to start it. Half of
// that (512) halves the wait but leaves the sound server so little in hand that a quiet visit heard
// several 6 ms gaps through PulseAudio.
constexpr Uint16 kFramesPerBuffer = 1024;

// The server's queue: one buffer at first (SDL's own choice for PulseAudio), up to eight after underruns.
OutputDepthLimits DepthLimits() {
  OutputDepthLimits limits;
  limits.rate = Mixer::kRate;
  limits.min_frames = kFramesPerBuffer;
  limits.step_frames = kFramesPerBuffer;
  limits.max_frames = 8 * kFramesPerBuffer;
  limits.quiet_us = 30'000'000;
  // A buffer asked for up to 5 ms after the server's queue ran out is not yet a gap a listener hears.
  limits.slack_frames = Mixer::kRate * 5 / 1000;
  return limits;
}

struct Output {
  SDL_AudioDeviceID device = 0;  // 0 while closed at rest.
  Mixer mixer{MixerParts{[](const std::string& line) { Log(line.c_str()); }}};
  std::vector<double> seconds;  // Per handle: the length of a held sound; 0 for a streamed one.
  // Audio thread only while the device is open; the game thread's between a close and the next open.
  OutputDepth depth{DepthLimits()};
  std::int64_t handed = 0;
  std::int64_t opened_depth = 0;   // The server queue the device was opened with, in frames.
  int deepened = 0;                // Times it was opened again deeper after underruns.
  std::atomic<std::int64_t> wanted_depth{0};  // What the audio thread's OutputDepth asks for now.
  // Opened again after a rest: the first buffer is silence. A sound server that is already playing other
  // streams may start a new one a little in the past (PulseAudio rewinds its sink), and what falls
  // there is never heard: silence loses nothing.
  bool lead_in = false;
  // What the audio thread's scheduling is, read by the thread itself on its first buffer.
  std::atomic<bool> scheduling_known{false};
  bool scheduling_logged = false;
  int policy = SCHED_OTHER;
  int priority = 0;
  int nice = 0;
};

std::unique_ptr<Output> output;

// Microseconds of SDL's monotonic counter: the audio thread's "now" and the game thread's plays share it.
std::int64_t NowUs() {
  const Uint64 counter = SDL_GetPerformanceCounter();
  const Uint64 frequency = SDL_GetPerformanceFrequency();
  return std::int64_t(counter / frequency * 1000000 + counter % frequency * 1000000 / frequency);
}

// On the audio thread, once: real-time round-robin where the system lets this process have it (root,
// a real-time limit such as an audio group's), below PulseAudio's own (5) so the server comes first; else
// SDL's highest, which is nice -20 where allowed and asks rtkit otherwise. (SDL's own real-time request
// goes only through rtkit, which a system without its D-Bus service refuses.)
void RaisePriority() {
  sched_param param{};
  param.sched_priority = 4;
  if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0) return;
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
}

// SDL's audio thread: the next buffer, with the device's lock held by SDL (no other thread takes it).
void Feed(void* userdata, Uint8* stream, int bytes) {
  Output& out = *static_cast<Output*>(userdata);
  if (!out.scheduling_known.load(std::memory_order_relaxed)) {
    RaisePriority();
    sched_param param{};
    out.policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    if (sched_getparam(0, &param) == 0) out.priority = param.sched_priority;
    out.nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
    out.scheduling_known.store(true, std::memory_order_release);
  }
  const std::size_t frames = std::size_t(bytes) / (Mixer::kChannels * sizeof(std::int16_t));
  const std::int64_t now = NowUs();
  // The device asks when it has played (nearly) all it was handed: what it holds is its own queue.
  out.depth.Played(out.handed, now);
  out.depth.Handed(std::int64_t(frames));
  out.handed += std::int64_t(frames);
  out.wanted_depth.store(out.depth.TargetFrames(), std::memory_order_relaxed);
  if (out.lead_in) {
    out.lead_in = false;
    SDL_memset(stream, 0, std::size_t(bytes));
    return;
  }
  out.mixer.Mix(reinterpret_cast<std::int16_t*>(stream), frames, now, 0);
}

// Opens the device with the server asked to hold `depth` frames, running. False when it will not open as
// the mixer needs; the first open logs why, and what opened. Opened again (after a rest), it starts with
// a buffer of silence.
bool OpenDevice(Output& out, std::int64_t depth, bool first_open) {
  // libpulse reads this when the stream connects: the server's target queue. Unset, SDL asks for one
  // buffer. Other drivers ignore it.
  if (depth > kFramesPerBuffer) {
    const std::string ms = std::to_string((depth * 1000 + Mixer::kRate - 1) / Mixer::kRate);
    setenv("PULSE_LATENCY_MSEC", ms.c_str(), 1);
  } else {
    unsetenv("PULSE_LATENCY_MSEC");
  }
  SDL_AudioSpec wanted{};
  wanted.freq = Mixer::kRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = Mixer::kChannels;
  wanted.samples = kFramesPerBuffer;
  wanted.callback = Feed;
  wanted.userdata = &out;
  SDL_AudioSpec got{};
  // Rate, format and channels are the mixer's: SDL converts when the hardware differs. Only the buffer
  // may change, to what the device can do.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  unsetenv("PULSE_LATENCY_MSEC");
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
  out.opened_depth = depth > got.samples ? depth : std::int64_t(got.samples);
  // PulseAudio keeps only part of the latency asked for ahead of the sink (a 150 ms stream held 80-95 ms;
  // the default one-buffer stream rode out a stall of about 16 ms): a buffer asked for later than half the
  // depth after the last was heard as silence.
  out.depth.Holds(out.opened_depth / 2);
  out.wanted_depth.store(out.depth.TargetFrames(), std::memory_order_relaxed);
  out.device = device;
  out.lead_in = !first_open;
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
void RestDevice(Output& out) {
  if (out.device == 0) return;
  SDL_PauseAudioDevice(out.device, 1);  // No more buffers are mixed; the server plays out what it holds.
  SDL_Delay(Uint32((out.opened_depth + kFramesPerBuffer) * 1000 / Mixer::kRate + 5));
  SDL_CloseAudioDevice(out.device);  // Waits for the audio thread to end.
  out.device = 0;
  out.depth.Rest(NowUs());
}

void LogScheduling(Output& out) {
  if (out.scheduling_logged || !out.scheduling_known.load(std::memory_order_acquire)) return;
  out.scheduling_logged = true;
  char line[160];
  if (out.policy == SCHED_FIFO || out.policy == SCHED_RR) {
    std::snprintf(line, sizeof line, "audio thread: real-time (%s, priority %d)",
                  out.policy == SCHED_FIFO ? "SCHED_FIFO" : "SCHED_RR", out.priority);
  } else {
    std::snprintf(line, sizeof line, "audio thread: no real-time priority allowed, nice %d", out.nice);
  }
  Log(line);
}

}  // namespace

void OpenAudio() {
  QuietAudioLibraries();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log("audio unavailable: running silently");
    return;
  }
  auto out = std::make_unique<Output>();
  if (!OpenDevice(*out, kFramesPerBuffer, true)) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  output = std::move(out);
}

void CloseAudio() {
  if (!output) return;
  if (output->device != 0) SDL_CloseAudioDevice(output->device);  // Waits for the audio thread to end.
  LogScheduling(*output);
  const Mixer::Latency latency = output->mixer.PlayLatency();
  char line[256];
  std::snprintf(line, sizeof line,
                "sound latency: worst %.1f ms, mean %.1f ms over %d plays; %d underruns (%.0f ms silent), queue "
                "deepened %d times, %.0f ms queued at the end",
                latency.worst_ms, latency.mean_ms, latency.plays, output->depth.Underruns(),
                output->depth.StarvedMs(), output->deepened, double(output->opened_depth) * 1000.0 / Mixer::kRate);
  Log(line);
  output.reset();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// At rest the device is closed once it has played what it holds, and opened again on resume; between,
// nothing mixes and no thread of ours wakes.
void PauseAllVoices() {
  if (!output) return;
  output->mixer.SetPaused(true);
  RestDevice(*output);
}

void ResumeAllVoices() {
  if (!output) return;
  output->mixer.SetPaused(false);
  if (output->device == 0 && !OpenDevice(*output, output->depth.TargetFrames(), false)) {
    Log("audio device lost at resume: running silently");
  }
}

double SoundSeconds(int handle) {
  if (!output || handle < 0 || handle >= int(output->seconds.size())) return 0.0;
  return output->seconds[std::size_t(handle)];
}

int PlayingVoices() {
  return output ? output->mixer.PlayingVoices() : 0;
}

void TendSound() {
  if (!output) return;
  output->mixer.Tend();
  LogScheduling(*output);
  // After an underrun: the server asked to hold more, at the cost of the short silence reopening takes.
  if (output->device != 0 && output->wanted_depth.load(std::memory_order_relaxed) > output->opened_depth) {
    RestDevice(*output);
    ++output->deepened;
    if (!OpenDevice(*output, output->depth.TargetFrames(), false)) Log("audio device lost: running silently");
  }
}

}  // namespace kit::sdl

namespace kit {

int LoadSound(const char* path, int voices) {
  using namespace sdl;
  if (path == nullptr) return -1;
  const std::string file = AssetPath(path);
  if (!output) {
    LogSoundWithoutOutput(file);
    return -1;
  }
  const char* why = nullptr;
  std::optional<LoadedSound> sound = LoadSoundFile(file.c_str(), &why);
  if (!sound) {
    LogAssetNotLoaded(file, why);
    return -1;
  }
  const double seconds = sound->Streamed() || sound->rate <= 0 ? 0.0 : double(sound->held.Frames()) / sound->rate;
  const int handle = output->mixer.AddSound(std::move(*sound), voices < 1 ? 1 : voices, &why);
  if (handle < 0) {
    LogAssetNotLoaded(file, why);
    return -1;
  }
  output->mixer.NameSound(handle, file);
  if (output->seconds.size() <= std::size_t(handle)) output->seconds.resize(std::size_t(handle) + 1);
  output->seconds[std::size_t(handle)] = seconds;
  return handle;
}

void PlaySound(int handle, PlayMode mode, bool /*fromStart*/) {
  using namespace sdl;
  // Every play starts its voice at the sound's beginning.
  if (!output) return;
  output->mixer.Play(handle, mode == PlayMode::Loop, NowUs());
}

void StopSound(int handle) {
  using namespace sdl;
  if (!output) return;
  output->mixer.Stop(handle);
}

}  // namespace kit
