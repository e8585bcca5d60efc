// Picks the sound decoder by content: RIFF/WAVE and Ogg have signatures; anything else is tried as MP3,
// which may start with an ID3v2 tag or with junk before its first frame.
#include "sound_decode.h"

#include <cstring>

#include "file_bytes.h"

namespace kit {

std::optional<DecodedSound> DecodeSound(const unsigned char* bytes, std::size_t size) {
  if (bytes == nullptr || size == 0 || size > kMaxSoundFileBytes) return std::nullopt;
  std::optional<DecodedSound> sound;
  if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0) {
    sound = DecodeWav(bytes, size);
  } else if (size >= 4 && std::memcmp(bytes, "OggS", 4) == 0) {
    sound = DecodeVorbis(bytes, size);
  } else {
    sound = DecodeMp3(bytes, size);
  }
  if (!sound || sound->rate <= 0 || (sound->channels != 1 && sound->channels != 2) || sound->samples.empty() ||
      sound->samples.size() % std::size_t(sound->channels) != 0)
    return std::nullopt;
  return sound;
}

std::optional<DecodedSound> DecodeSoundFile(const char* path, const char** why) {
  ReadProblem problem = ReadProblem::None;
  const auto bytes = ReadFileBytes(path, kMaxSoundFileBytes, &problem);
  if (!bytes) {
    if (why != nullptr) *why = Describe(problem);
    return std::nullopt;
  }
  std::optional<DecodedSound> sound = DecodeSound(bytes->data(), bytes->size());
  if (!sound && why != nullptr) *why = "not a sound the kit can decode";
  return sound;
}

}  // namespace kit
