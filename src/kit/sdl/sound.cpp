// Sounds through SDL2_mixer. Each sound is decoded whole into memory and owns a group of `voices` mixer
// channels (the group tag is its handle); a play takes the group's next channel in turn.
#include <SDL_mixer.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "kit.h"
#include "sdl_backend.h"

namespace kit::sdl {
namespace {

struct Sound {
  Mix_Chunk* chunk = nullptr;
  int first_channel = 0;
  int voices = 0;
  int next_voice = 0;
};

bool audio_open = false;
bool mixer_initialised = false;
std::vector<Sound> sounds;
int channels_in_use = 0;

// Sound files larger than this are refused rather than read whole into memory.
constexpr long kMaxSoundFileBytes = 128L * 1024 * 1024;

std::vector<unsigned char> ReadWholeFile(const char* path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), std::fclose);
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return {};
  const long size = std::ftell(file.get());
  if (size <= 0 || size > kMaxSoundFileBytes || std::fseek(file.get(), 0, SEEK_SET) != 0) return {};
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return {};
  return bytes;
}

// Where the audio starts after any leading ID3v2 tags. The mixer's own tag reader trusts the sizes inside
// a tag and reads past its buffers on a hostile one, so the tags never reach it; the MP3 decoder finds
// its first frame right after them. A tag that runs past the end leaves nothing to decode.
std::size_t SkipId3v2Tags(const std::vector<unsigned char>& bytes) {
  std::size_t at = 0;
  while (bytes.size() - at >= 10 && bytes[at] == 'I' && bytes[at + 1] == 'D' && bytes[at + 2] == '3' &&
         bytes[at + 3] != 0xFF && bytes[at + 4] != 0xFF) {
    std::size_t body = 0;
    for (int i = 6; i < 10; ++i) {
      if (bytes[at + i] & 0x80) return at;  // Not a valid tag size: leave the bytes to the decoder.
      body = (body << 7) | bytes[at + i];
    }
    const bool footer = (bytes[at + 5] & 0x10) != 0;
    at += 10 + body + (footer ? 10 : 0);
    if (at >= bytes.size()) return bytes.size();
  }
  return at;
}

// The mixer needs at least a 12-byte header to tell formats apart (and leaks its reader on less).
constexpr std::size_t kMinSoundBytes = 12;

}  // namespace

void OpenAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log("audio unavailable: running silently");
    return;
  }
  const int wanted = MIX_INIT_MP3 | MIX_INIT_OGG;
  if ((Mix_Init(wanted) & wanted) != wanted) Log("audio: MP3 or Ogg decoder missing");
  mixer_initialised = true;
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    Log("audio device unavailable: running silently");
    Mix_Quit();
    mixer_initialised = false;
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
  if (mixer_initialised) Mix_Quit();
  if (audio_open || mixer_initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audio_open = false;
  mixer_initialised = false;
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
  if (!audio_open || path == nullptr) return -1;
  if (voices < 1) voices = 1;
  const std::vector<unsigned char> bytes = ReadWholeFile(path);
  const std::size_t start = SkipId3v2Tags(bytes);
  if (bytes.size() - start < kMinSoundBytes) return -1;
  SDL_RWops* reader = SDL_RWFromConstMem(bytes.data() + start, int(bytes.size() - start));
  if (reader == nullptr) return -1;
  Mix_Chunk* chunk = Mix_LoadWAV_RW(reader, 1);  // Decodes the whole sound; the reader is closed either way.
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
  sounds.push_back(Sound{chunk, first, voices, 0});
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
