// Ogg Vorbis through stb_vorbis, decoded whole from memory.
#include <climits>
#include <cstdlib>

#include "sound_decode.h"

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>

namespace kit {

std::optional<DecodedSound> DecodeVorbis(const unsigned char* bytes, std::size_t size) {
  if (size > std::size_t(INT_MAX)) return std::nullopt;
  int channels = 0, rate = 0;
  short* output = nullptr;
  const int frames = stb_vorbis_decode_memory(bytes, int(size), &channels, &rate, &output);
  if (frames <= 0 || output == nullptr || channels < 1 || channels > 2 ||
      std::size_t(frames) * std::size_t(channels) * 2 > kMaxDecodedBytes) {
    std::free(output);
    return std::nullopt;
  }
  DecodedSound sound;
  sound.rate = rate;
  sound.channels = channels;
  sound.samples.assign(output, output + std::size_t(frames) * std::size_t(channels));
  std::free(output);
  return sound;
}

}  // namespace kit
