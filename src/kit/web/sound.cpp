// Sounds through Web Audio. Each file is decoded by the shared kit's decoders (the desktop's own, so a
// sound holds exactly as many samples as there and its loop is just as seamless) into a Web Audio
// buffer; the browser plays, loops, stops and pauses the voices.
#include <string>

#include "sound_decode.h"
#include "web_backend.h"

namespace kit {

int LoadSound(const char* path, int voices) {
  if (path == nullptr || voices <= 0) return -1;
  if (!web_audio_supported()) {
    web::Log("audio unavailable: running silently");
    return -1;
  }
  const std::optional<LoadedSound> loaded = LoadSoundFile(path);
  // Web Audio buffers hold whole sounds: one too long to hold decoded is not played here.
  if (!loaded || loaded->Streamed() || loaded->held.channels <= 0 || loaded->held.samples.empty()) {
    web::Log((std::string("sound not loaded: ") + path).c_str());
    return -1;
  }
  const DecodedSound* sound = &loaded->held;
  const auto frames = static_cast<int>(sound->samples.size() / static_cast<std::size_t>(sound->channels));
  return web_sound_create(sound->samples.data(), frames, sound->channels, sound->rate, voices);
}

void PlaySound(int handle, PlayMode mode, bool /*fromStart: every play starts at the beginning*/) {
  if (handle > 0) web_sound_play(handle, mode == PlayMode::Loop ? 1 : 0);
}

void StopSound(int handle) {
  if (handle > 0) web_sound_stop(handle);
}

}  // namespace kit
