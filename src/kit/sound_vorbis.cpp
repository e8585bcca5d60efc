// Ogg Vorbis through stb_vorbis, decoded whole from memory. The decoder works inside an arena of ours:
// a broken stream can leave the library's own allocations unreleased, an arena is released whatever
// happened, and it bounds what a hostile header can make the decoder reserve. One more guard: when the
// library cannot get room for the comment list a header announces, its clean-up reads through a null
// list, so the comment header is read here first, refused when its count cannot be true, and the arena
// is made large enough to hold what it announces.
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sound_decode.h"

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>

namespace kit {
namespace {

// Real files need a few hundred kilobytes; a stream asking for more than the last size is refused.
constexpr std::size_t kArenaBytes[] = {1u << 20, 8u << 20, 64u << 20};

std::uint32_t LittleEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The comment header as the decoder reads it: the packet that starts the second Ogg page, gathered from
// that page's segments and, while it goes on, the next pages'.
std::optional<std::vector<unsigned char>> CommentPacket(const unsigned char* bytes, std::size_t size) {
  std::vector<unsigned char> packet;
  int page = 0;
  for (std::size_t at = 0; size - at >= 27 && std::memcmp(bytes + at, "OggS", 4) == 0; ++page) {
    const std::size_t segments = bytes[at + 26];
    if (size - at < 27 + segments) return std::nullopt;
    const unsigned char* lacing = bytes + at + 27;
    std::size_t data = at + 27 + segments;
    for (std::size_t i = 0; i < segments; ++i) {
      if (size - data < lacing[i]) return std::nullopt;
      if (page >= 1) {
        packet.insert(packet.end(), bytes + data, bytes + data + lacing[i]);
        if (lacing[i] < 255) return packet;
      }
      data += lacing[i];
    }
    at = data;
  }
  return std::nullopt;
}

// What the comment header makes the decoder reserve: the vendor string and the comments; nothing when the
// header is not one, or a length in it runs past its bytes (the decoder would take it as negative).
std::optional<std::size_t> CommentBytes(const unsigned char* bytes, std::size_t size) {
  const auto packet = CommentPacket(bytes, size);
  if (!packet || packet->size() < 7 || (*packet)[0] != 3 || std::memcmp(packet->data() + 1, "vorbis", 6) != 0)
    return std::nullopt;
  std::size_t at = 7;
  const auto length = [&]() -> std::optional<std::size_t> {
    if (packet->size() - at < 4) return std::nullopt;
    const std::size_t value = LittleEndian32(packet->data() + at);
    at += 4;
    if (value > packet->size() - at) return std::nullopt;
    return value;
  };
  const auto vendor = length();
  if (!vendor) return std::nullopt;
  at += *vendor;
  const auto count = length();  // Read like a length: no more comments than bytes left.
  if (!count) return std::nullopt;
  std::size_t reserved = *vendor + 1 + *count * sizeof(char*);
  for (std::size_t i = 0; i < *count; ++i) {
    const auto comment = length();
    if (!comment) return std::nullopt;
    at += *comment;
    reserved += *comment + 1;
  }
  return reserved;
}

}  // namespace

std::optional<DecodedSound> DecodeVorbis(const unsigned char* bytes, std::size_t size) {
  if (size > std::size_t(INT_MAX)) return std::nullopt;
  const std::optional<std::size_t> comments = CommentBytes(bytes, size);
  if (!comments) return std::nullopt;
  for (const std::size_t arena_bytes : kArenaBytes) {
    if (arena_bytes < *comments + (256u << 10)) continue;  // The comments and the headers before them fit.
    std::vector<char> arena(arena_bytes);
    stb_vorbis_alloc alloc{arena.data(), int(arena_bytes)};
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
