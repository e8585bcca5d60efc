// WAV: RIFF chunks walked by hand; integer PCM of 8 to 32 bits, 32-bit float, A-law and mu-law, mono or
// stereo, turned into 16-bit samples (wider samples keep their top 16 bits, float is clamped).
#include <cstdint>
#include <cstring>

#include "sound_decode.h"

namespace kit {
namespace {

constexpr int kPcm = 1, kFloat = 3, kALaw = 6, kMuLaw = 7, kExtensible = 0xFFFE;

// Builds the value from the last byte down, so the bytes 34 12 (hex) give 0x1234. `bytes` is at
// most 4, the width of the result.
std::uint32_t LittleEndian(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// After the XOR the top bit set means positive. Segment 0 is linear and each later one doubles the
// step: 0xD5 becomes 0x80 and gives 8, 0xAA becomes 0xFF and gives (240 + 264) << 6 = 32256.
std::int16_t FromALaw(unsigned char a) {
  a ^= 0x55;
  int magnitude = (a & 0x0F) << 4;
  const int segment = (a & 0x70) >> 4;
  magnitude = segment == 0 ? magnitude + 8 : ((magnitude + 0x108) << (segment - 1));
  return std::int16_t((a & 0x80) ? magnitude : -magnitude);
}

// The code is stored inverted, and here the top bit set means negative. The bias 0x84 is added
// before the shift and taken off after it, so 0xFF gives 0 and 0x00 gives 132 - 32256 = -32124.
std::int16_t FromMuLaw(unsigned char u) {
  u = static_cast<unsigned char>(~u);
  int magnitude = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
  return std::int16_t((u & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

std::int16_t Sample(const unsigned char* p, int format, int bits) {
  switch (format) {
    case kALaw: return FromALaw(*p);
    case kMuLaw: return FromMuLaw(*p);
    case kFloat: {
      const std::uint32_t raw = LittleEndian(p, 4);
      float f;
      std::memcpy(&f, &raw, 4);
      // Both ends are clamped before the cast, since converting an out-of-range float to an
      // integer is undefined.
      if (!(f > -1.0f)) return -32768;  // Also NaN.
      if (f >= 1.0f) return 32767;
      return std::int16_t(f * 32768.0f);
    }
    default:
      // 8-bit PCM is unsigned with silence at 128; the wider sizes are signed.
      if (bits == 8) return std::int16_t((int(*p) - 128) << 8);
      // Skips the low bytes: a 24-bit sample is read from p + 1, a 32-bit one from p + 2.
      return std::int16_t(std::uint16_t(LittleEndian(p + (bits / 8 - 2), 2)));
  }
}

}  // namespace

// Keeps the fields of the format chunk until the data chunk, whose samples end the walk.
std::optional<DecodedSound> DecodeWav(const unsigned char* bytes, std::size_t size) {
  if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return std::nullopt;
  int format = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  std::size_t block = 0;
  for (std::size_t at = 12; size - at >= 8;) {
    const unsigned char* id = bytes + at;
    const std::size_t length = LittleEndian(bytes + at + 4, 4);
    const unsigned char* body = bytes + at + 8;
    const std::size_t available = size - at - 8;
    if (std::memcmp(id, "fmt ", 4) == 0) {
      if (length < 16 || available < 16) return std::nullopt;
      format = int(LittleEndian(body, 2));
      channels = int(LittleEndian(body + 2, 2));
      rate = LittleEndian(body + 4, 4);
      block = LittleEndian(body + 12, 2);
      bits = int(LittleEndian(body + 14, 2));
      if (format == kExtensible) {
        if (length < 40 || available < 40) return std::nullopt;
        format = int(LittleEndian(body + 24, 2));  // The sub-format GUID starts with the format code.
      }
    } else if (std::memcmp(id, "data", 4) == 0) {
      if (format == 0) return std::nullopt;  // Samples before their format.
      const bool known = (format == kPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
                         (format == kFloat && bits == 32) || ((format == kALaw || format == kMuLaw) && bits == 8);
      // The block size must match exactly, because the frame count comes from `block` but the
      // samples are read in steps of bits / 8. It also keeps the division below from being by
      // zero.
      if (!known || (channels != 1 && channels != 2) || rate == 0 || rate > 768000 ||
          block != std::size_t(channels) * std::size_t(bits / 8))
        return std::nullopt;
      const std::size_t data = length < available ? length : available;  // A cut file keeps what it has.
      // An incomplete last frame is dropped: 10 bytes of 16-bit stereo give 2 frames.
      const std::size_t frames = data / block;
      if (frames == 0 || frames * std::size_t(channels) * 2 > kMaxDecodedBytes) return std::nullopt;
      DecodedSound sound;
      sound.rate = int(rate);
      sound.channels = channels;
      sound.samples.resize(frames * std::size_t(channels));
      const std::size_t step = std::size_t(bits / 8);
      for (std::size_t i = 0; i < sound.samples.size(); ++i) sound.samples[i] = Sample(body + i * step, format, bits);
      return sound;
    }
    if (length > available) return std::nullopt;
    at += 8 + length + (length & 1);  // Chunks are padded to even lengths.
  }
  return std::nullopt;
}

}  // namespace kit
