// Sounds through SDL's own audio device, mixed by the shared Mixer. SDL's audio thread asks for the next
// short buffer and the mixer fills it, holding the device's lock, which the game thread never takes: it
// hands plays to the mixer through its lock-free queue, prepared (decoders opened or started again,
// converters made) on the game thread, so the audio thread never waits for it. Sounds up to a few
// minutes are decoded whole at load, longer ones (music) while they play. With no audio device the game
// runs silently: every LoadSound fails, named in the log, and nothing else changes.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "asset_folder.h"
#include "kit.h"
#include "mixer.h"
#include "sdl/sdl_backend.h"
#include "decode/sound_decode.h"

namespace kit::sdl {
namespace {

// About 23 ms at 44100 Hz: a play waits at most about that long for the next buffer to start it. Half of
// that (512) halves the wait but leaves the sound server so little in hand that a quiet visit heard
// several 6 ms gaps through PulseAudio.
constexpr Uint16 kFramesPerBuffer = 1024;

struct Output {
  SDL_AudioDeviceID device = 0;
  Mixer mixer{MixerParts{[](const std::string& line) { Log(line.c_str()); }}};
  std::vector<double> seconds;  // Per handle: the length of a held sound; 0 for a streamed one.
};

std::unique_ptr<Output> output;

// Microseconds of SDL's monotonic counter: the audio thread's "now" and the game thread's plays share it.
std::int64_t NowUs() {
  const Uint64 counter = SDL_GetPerformanceCounter();
  const Uint64 frequency = SDL_GetPerformanceFrequency();
  return std::int64_t(counter / frequency * 1000000 + counter % frequency * 1000000 / frequency);
}

// SDL's audio thread: the next buffer, with the device's lock held by SDL (no other thread takes it).
void Feed(void* userdata, Uint8* stream, int bytes) {
  Output& out = *static_cast<Output*>(userdata);
  out.mixer.Mix(reinterpret_cast<std::int16_t*>(stream), std::size_t(bytes) / (Mixer::kChannels * sizeof(std::int16_t)),
                NowUs(), 0);
}

}  // namespace

void OpenAudio() {
  QuietAudioLibraries();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log("audio unavailable: running silently");
    return;
  }
  auto out = std::make_unique<Output>();
  SDL_AudioSpec wanted{};
  wanted.freq = Mixer::kRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = Mixer::kChannels;
  wanted.samples = kFramesPerBuffer;
  wanted.callback = Feed;
  wanted.userdata = out.get();
  SDL_AudioSpec got{};
  // Rate, format and channels are the mixer's: SDL converts when the hardware differs. Only the buffer
  // may change, to what the device can do.
  out->device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (out->device == 0) {
    Log("audio device unavailable: running silently");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  if (got.freq != wanted.freq || got.format != wanted.format || got.channels != wanted.channels) {
    // SDL promises not to change these; a device that did would play everything wrong.
    SDL_CloseAudioDevice(out->device);
    Log("audio device unavailable (it would not take 44100 Hz 16-bit stereo): running silently");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  char line[160];
  std::snprintf(line, sizeof line, "audio open: %s, %d Hz, %u frames a buffer", SDL_GetCurrentAudioDriver(), got.freq,
                unsigned(got.samples));
  output = std::move(out);
  SDL_PauseAudioDevice(output->device, 0);  // Runs from now on: silence until a sound plays.
  Log(line);
}

void CloseAudio() {
  if (!output) return;
  SDL_CloseAudioDevice(output->device);  // Waits for the audio thread to end.
  const Mixer::Latency latency = output->mixer.PlayLatency();
  char line[160];
  std::snprintf(line, sizeof line, "sound latency: worst %.1f ms, mean %.1f ms over %d plays", latency.worst_ms,
                latency.mean_ms, latency.plays);
  Log(line);
  output.reset();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The device keeps running while paused, giving silence: the pause starts with the next buffer, and the
// sound goes on from where it stood.
void PauseAllVoices() {
  if (!output) return;
  output->mixer.SetPaused(true);
}

void ResumeAllVoices() {
  if (!output) return;
  output->mixer.SetPaused(false);
}

double SoundSeconds(int handle) {
  if (!output || handle < 0 || handle >= int(output->seconds.size())) return 0.0;
  return output->seconds[std::size_t(handle)];
}

int PlayingVoices() {
  return output ? output->mixer.PlayingVoices() : 0;
}

void TendSound() {
  if (output) output->mixer.Tend();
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
