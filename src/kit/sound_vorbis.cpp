// Ogg Vorbis through stb_vorbis, decoded whole from memory. The decoder works inside an arena of ours:
// a broken stream can leave the library's own allocations unreleased, an arena is released whatever
// happened, and it bounds what a hostile header can make the decoder reserve.
#include <climits>
#include <vector>

#include "sound_decode.h"

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>

namespace kit {
namespace {

// Real files need a few hundred kilobytes; a stream asking for more than the last size is refused.
constexpr int kArenaBytes[] = {1 << 20, 8 << 20, 64 << 20};

}  // namespace

std::optional<DecodedSound> DecodeVorbis(const unsigned char* bytes, std::size_t size) {
  if (size > std::size_t(INT_MAX)) return std::nullopt;
  for (const int arena_bytes : kArenaBytes) {
    std::vector<char> arena(static_cast<std::size_t>(arena_bytes));
    stb_vorbis_alloc alloc{arena.data(), arena_bytes};
    int error = 0;
    stb_vorbis* vorbis = stb_vorbis_open_memory(bytes, int(size), &error, &alloc);
    if (vorbis == nullptr) {
      if (error == VORBIS_outofmem) continue;
      return std::nullopt;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    DecodedSound sound;
    sound.rate = int(info.sample_rate);
    sound.channels = info.channels;
    if (sound.channels < 1 || sound.channels > 2) {
      stb_vorbis_close(vorbis);
      return std::nullopt;
    }
    short buffer[4096];
    for (;;) {
      const int frames = stb_vorbis_get_samples_short_interleaved(vorbis, sound.channels, buffer, 4096);
      if (frames <= 0) break;
      const std::size_t count = std::size_t(frames) * std::size_t(sound.channels);
      if ((sound.samples.size() + count) * 2 > kMaxDecodedBytes) {
        stb_vorbis_close(vorbis);
        return std::nullopt;
      }
      sound.samples.insert(sound.samples.end(), buffer, buffer + count);
    }
    stb_vorbis_close(vorbis);
    if (sound.samples.empty()) return std::nullopt;
    return sound;
  }
  return std::nullopt;
}

}  // namespace kit
