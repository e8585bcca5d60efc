// Sounds on Linux, mixed by the shared Mixer and carried to the speakers by a SoundDevice
// (sdl/sound_device.h): the game's own PulseAudio stream where a server answers, else SDL's audio device.
// The game thread hands plays to the mixer through its lock-free queue, prepared (decoders opened or
// started again, converters made) on the game thread, so the audio thread never waits for it. Sounds up
// to a few minutes are decoded whole at load, longer ones (music) while they play. With no audio device
// the game runs silently: every LoadSound fails, named in the log, and nothing else changes.
//
// At rest (window inactive, a dialog open) the device stops: no mixing, no wake-ups; on resume every
// voice goes on from where it stopped. At shut-down the log tells how long plays waited and how often the
// device ran dry.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "asset_folder.h"
#include "decode/sound_decode.h"
#include "kit.h"
#include "mixer.h"
#include "sdl/sdl_backend.h"
#include "sdl/sound_device.h"

namespace kit::sdl {
namespace {

struct Output {
  Mixer mixer{MixerParts{[](const std::string& line) { Log(line.c_str()); }}};
  std::vector<double> seconds;  // Per handle: the length of a held sound; 0 for a streamed one.
  std::unique_ptr<SoundDevice> device;  // Feeds on `mixer`, so made after it and ended before it.
  bool sdl_audio = false;               // SDL's audio subsystem is up (its device is the one in use).
  bool lost = false;
};

std::unique_ptr<Output> output;

}  // namespace

void OpenAudio() {
  QuietAudioLibraries();
  auto out = std::make_unique<Output>();
  out->device = OpenPulseDevice(out->mixer);
  if (!out->device) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      Log("audio unavailable: running silently");
      return;
    }
    out->sdl_audio = true;
    out->device = OpenSdlDevice(out->mixer);
    if (!out->device) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return;
    }
  }
  output = std::move(out);
}

void CloseAudio() {
  if (!output) return;
  const SoundDeviceReport report = output->device->Close();
  const Mixer::Latency latency = output->mixer.PlayLatency();
  char line[256];
  std::snprintf(line, sizeof line,
                "sound latency: worst %.1f ms, mean %.1f ms over %d plays; %d underruns (%.0f ms silent), queue "
                "deepened %d times, %.0f ms queued at the end",
                latency.worst_ms, latency.mean_ms, latency.plays, report.underruns, report.silent_ms,
                report.deepened, report.queued_ms);
  Log(line);
  const bool sdl_audio = output->sdl_audio;
  output.reset();
  if (sdl_audio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void PauseAllVoices() {
  if (!output) return;
  output->mixer.SetPaused(true);
  output->device->Rest();
}

void ResumeAllVoices() {
  if (!output) return;
  output->mixer.SetPaused(false);
  if (!output->device->Resume() && !output->lost) {
    output->lost = true;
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
  output->device->Tend();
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
  output->mixer.Play(handle, mode == PlayMode::Loop, AudioNowUs());
}

void StopSound(int handle) {
  using namespace sdl;
  if (!output) return;
  output->mixer.Stop(handle);
}

}  // namespace kit
