// Sounds through SDL2_mixer. Each sound is decoded whole into memory by the kit's own decoders (the same on
// every platform), converted to the mixer's format, and owns a group of `voices` mixer channels (the group
// tag is its handle); a play takes the group's next channel in turn.
#include <SDL_mixer.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "asset_folder.h"
#include "file_bytes.h"
#include "kit.h"
#include "sdl_backend.h"
#include "sound_decode.h"

namespace kit::sdl {
namespace {

struct Sound {
  std::vector<Uint8> pcm;  // The chunk's samples; the chunk does not own them.
  Mix_Chunk* chunk = nullptr;
  int first_channel = 0;
  int voices = 0;
  int next_voice = 0;
};

bool audio_open = false;
std::vector<Sound> sounds;
int channels_in_use = 0;

// The decoded sound in the mixer's own format: rate, channels and sample type converted once, at load.
std::vector<Uint8> ToMixerFormat(const DecodedSound& sound) {
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  if (!Mix_QuerySpec(&frequency, &format, &channels)) return {};
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, Uint8(sound.channels), sound.rate, format, Uint8(channels), frequency) < 0)
    return {};
  const std::size_t bytes = sound.samples.size() * sizeof(std::int16_t);
  if (bytes > std::size_t(INT_MAX) / std::size_t(cvt.len_mult > 0 ? cvt.len_mult : 1)) return {};
  std::vector<Uint8> buffer(bytes * std::size_t(cvt.len_mult > 0 ? cvt.len_mult : 1));
  std::memcpy(buffer.data(), sound.samples.data(), bytes);
  cvt.buf = buffer.data();
  cvt.len = int(bytes);
  if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return {};
  buffer.resize(cvt.needed ? std::size_t(cvt.len_cvt) : bytes);
  return buffer;
}

}  // namespace

void OpenAudio() {
  QuietAudioLibraries();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log("audio unavailable: running silently");
    return;
  }
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    Log("audio device unavailable: running silently");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  channels_in_use = 0;
  audio_open = true;
  Log("audio open");
}

void CloseAudio() {
  if (audio_open) {
    Mix_HaltChannel(-1);
    for (Sound& sound : sounds) Mix_FreeChunk(sound.chunk);
    Mix_CloseAudio();
  }
  sounds.clear();
  channels_in_use = 0;
  if (audio_open) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audio_open = false;
}

void PauseAllVoices() {
  if (audio_open) Mix_Pause(-1);
}

void ResumeAllVoices() {
  if (audio_open) Mix_Resume(-1);
}

double SoundSeconds(int handle) {
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  if (!audio_open || handle < 0 || handle >= int(sounds.size()) || !Mix_QuerySpec(&frequency, &format, &channels))
    return 0.0;
  const double bytes_per_second = double(frequency) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
  return sounds[std::size_t(handle)].chunk->alen / bytes_per_second;
}

int SoundFirstChannel(int handle) {
  if (!audio_open || handle < 0 || handle >= int(sounds.size())) return -1;
  return sounds[std::size_t(handle)].first_channel;
}

}  // namespace kit::sdl

namespace kit {

int LoadSound(const char* path, int voices) {
  using namespace sdl;
  if (path == nullptr) return -1;
  const std::string file = AssetPath(path);
  if (!audio_open) {
    LogSoundWithoutOutput(file);
    return -1;
  }
  if (voices < 1) voices = 1;
  const char* why = nullptr;
  std::optional<LoadedSound> loaded = LoadSoundFile(file.c_str(), &why);
  if (!loaded) {
    LogAssetNotLoaded(file, why);
    return -1;
  }
  // SDL_mixer's chunks are whole sounds in memory: a sound too long to hold decoded is not played here.
  if (loaded->Streamed()) {
    LogAssetNotLoaded(file, "too long to hold decoded");
    return -1;
  }
  std::vector<Uint8> pcm = ToMixerFormat(loaded->held);
  if (pcm.empty()) return -1;
  Mix_Chunk* chunk = Mix_QuickLoad_RAW(pcm.data(), Uint32(pcm.size()));
  if (chunk == nullptr) return -1;
  // Channels are handed out to sounds as they load, growing the mixer's channel count when needed.
  const int first = channels_in_use;
  const int needed = first + voices;
  if (Mix_AllocateChannels(-1) < needed && Mix_AllocateChannels(needed) != needed) {
    Mix_FreeChunk(chunk);
    return -1;
  }
  const int handle = int(sounds.size());
  Mix_GroupChannels(first, first + voices - 1, handle);
  channels_in_use = first + voices;
  sounds.push_back(Sound{std::move(pcm), chunk, first, voices, 0});
  return handle;
}

void PlaySound(int handle, PlayMode mode, bool /*fromStart*/) {
  using namespace sdl;
  // A mixer chunk always plays from its beginning, so every play starts there.
  if (!audio_open || handle < 0 || handle >= int(sounds.size())) return;
  Sound& sound = sounds[std::size_t(handle)];
  const int channel = sound.first_channel + sound.next_voice;
  sound.next_voice = (sound.next_voice + 1) % sound.voices;
  // Playing on a busy channel cuts what it was playing.
  Mix_PlayChannel(channel, sound.chunk, mode == PlayMode::Loop ? -1 : 0);
}

void StopSound(int handle) {
  using namespace sdl;
  if (!audio_open || handle < 0 || handle >= int(sounds.size())) return;
  Mix_HaltGroup(handle);
}

}  // namespace kit
