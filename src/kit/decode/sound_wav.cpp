// WAV: RIFF chunks walked by hand; integer PCM of 8 to 32 bits, 32-bit float, A-law, mu-law, and the two
// 4-bit ADPCM kinds (Microsoft and IMA), mono or stereo, turned into 16-bit samples (wider samples keep
// their top 16 bits, float is clamped) a block at a time as the stream is read. A cut last block gives
// the whole samples it holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "decode/sound_formats.h"

namespace kit {
namespace {

constexpr int kPcm = 1, kMsAdpcm = 2, kFloat = 3, kALaw = 6, kMuLaw = 7, kImaAdpcm = 0x11, kExtensible = 0xFFFE;

std::int16_t Clamp16(std::int32_t v) { return std::int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

std::uint32_t LittleEndian(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::int16_t FromALaw(unsigned char a) {
  a ^= 0x55;
  int magnitude = (a & 0x0F) << 4;
  const int segment = (a & 0x70) >> 4;
  magnitude = segment == 0 ? magnitude + 8 : ((magnitude + 0x108) << (segment - 1));
  return std::int16_t((a & 0x80) ? magnitude : -magnitude);
}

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
      if (!(f > -1.0f)) return -32768;  // Also NaN.
      if (f >= 1.0f) return 32767;
      return std::int16_t(f * 32768.0f);
    }
    default:
      if (bits == 8) return std::int16_t((int(*p) - 128) << 8);
      return std::int16_t(std::uint16_t(LittleEndian(p + (bits / 8 - 2), 2)));
  }
}

// The format's own description, from the fmt chunk's extension (ADPCM needs it).
struct Format {
  int code = 0;
  int channels = 0;
  std::uint32_t rate = 0;
  std::size_t block = 0;
  int bits = 0;
  std::size_t samples_per_block = 0;
  std::vector<std::int32_t> coefficients;  // Microsoft ADPCM: pairs.
};

// Microsoft ADPCM: each block starts with, per channel, a predictor index, a delta and two samples
// (given oldest last); then one nibble per sample, high nibble first, channels alternating. `length` is
// the block's bytes (less than f.block for a cut last block, never less than its header).
bool DecodeMsAdpcmBlock(const Format& f, const unsigned char* b, std::size_t length, std::vector<std::int16_t>& out) {
  static const int kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
  const std::size_t channels = std::size_t(f.channels), header = 7 * channels;
  std::int32_t c1[2], c2[2], delta[2], s1[2], s2[2];
  for (std::size_t c = 0; c < channels; ++c) {
    const std::size_t predictor = b[c];
    if (2 * predictor + 1 >= f.coefficients.size()) return false;
    c1[c] = f.coefficients[2 * predictor];
    c2[c] = f.coefficients[2 * predictor + 1];
    delta[c] = std::int16_t(LittleEndian(b + channels + 2 * c, 2));
    s1[c] = std::int16_t(LittleEndian(b + 3 * channels + 2 * c, 2));
    s2[c] = std::int16_t(LittleEndian(b + 5 * channels + 2 * c, 2));
  }
  for (std::size_t c = 0; c < channels; ++c) out.push_back(std::int16_t(s2[c]));
  for (std::size_t c = 0; c < channels; ++c) out.push_back(std::int16_t(s1[c]));
  const std::size_t nibbles = std::min((length - header) * 2, (f.samples_per_block - 2) * channels);
  for (std::size_t n = 0; n + channels <= nibbles; n += channels)
    for (std::size_t c = 0; c < channels; ++c) {
      const std::size_t i = n + c;
      const int nibble = (i % 2 == 0) ? b[header + i / 2] >> 4 : b[header + i / 2] & 0x0F;
      const std::int32_t predicted = (s1[c] * c1[c] + s2[c] * c2[c]) / 256;
      const std::int16_t sample = Clamp16(predicted + delta[c] * (nibble >= 8 ? nibble - 16 : nibble));
      s2[c] = s1[c];
      s1[c] = sample;
      delta[c] = delta[c] * kAdapt[nibble] / 256;
      delta[c] = delta[c] < 16 ? 16 : delta[c] > 65535 ? 65535 : delta[c];
      out.push_back(sample);
    }
  return true;
}

// IMA ADPCM: each block starts with, per channel, a sample and a step index; then groups of four bytes
// per channel, each byte two samples, low nibble first.
void DecodeImaAdpcmBlock(const Format& f, const unsigned char* b, std::size_t length, std::vector<std::int16_t>& out) {
  static const int kIndexStep[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
  static const int kSteps[89] = {
      7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
      31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
      130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
      544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
      2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
      9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
  const std::size_t channels = std::size_t(f.channels), header = 4 * channels;
  std::int32_t sample[2];
  int index[2];
  for (std::size_t c = 0; c < channels; ++c) {
    sample[c] = std::int16_t(LittleEndian(b + 4 * c, 2));
    index[c] = b[4 * c + 2] > 88 ? 88 : b[4 * c + 2];
    out.push_back(std::int16_t(sample[c]));
  }
  // Whole groups of 8 samples per channel that the block holds, up to the block's stated length.
  const std::size_t groups = (length - header) / (4 * channels);
  const std::size_t frames = std::min(groups * 8, f.samples_per_block - 1);
  const std::size_t first = out.size();
  out.resize(first + groups * 8 * channels);
  for (std::size_t g = 0; g < groups; ++g)
    for (std::size_t c = 0; c < channels; ++c)
      for (std::size_t k = 0; k < 8; ++k) {
        const unsigned char byte = b[header + (g * channels + c) * 4 + k / 2];
        const int nibble = (k % 2 == 0) ? byte & 0x0F : byte >> 4;
        const int step = kSteps[index[c]];
        int difference = step >> 3;
        if (nibble & 4) difference += step;
        if (nibble & 2) difference += step >> 1;
        if (nibble & 1) difference += step >> 2;
        sample[c] = Clamp16(sample[c] + ((nibble & 8) ? -difference : difference));
        index[c] += kIndexStep[nibble];
        index[c] = index[c] < 0 ? 0 : index[c] > 88 ? 88 : index[c];
        out[first + (g * 8 + k) * channels + c] = std::int16_t(sample[c]);
      }
  out.resize(first + frames * channels);
}

// Finds the format and the samples: false for anything that is not a WAV the stream can read.
bool ParseWav(const unsigned char* bytes, std::size_t size, Format& f, const unsigned char*& data,
              std::size_t& data_size) {
  if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return false;
  // `at` may pass the end by one (an odd last chunk without its pad byte): compared, never subtracted.
  for (std::size_t at = 12; at + 8 <= size;) {
    const unsigned char* id = bytes + at;
    const std::size_t length = LittleEndian(bytes + at + 4, 4);
    const unsigned char* body = bytes + at + 8;
    const std::size_t available = size - at - 8;
    if (std::memcmp(id, "fmt ", 4) == 0) {
      if (length < 16 || available < 16) return false;
      f.code = int(LittleEndian(body, 2));
      f.channels = int(LittleEndian(body + 2, 2));
      f.rate = LittleEndian(body + 4, 4);
      f.block = LittleEndian(body + 12, 2);
      f.bits = int(LittleEndian(body + 14, 2));
      const std::size_t extension = length >= 18 && available >= 18 ? LittleEndian(body + 16, 2) : 0;
      const std::size_t held = std::min({extension, length - std::min<std::size_t>(length, 18), available - 18});
      const unsigned char* extra = body + 18;
      if (f.code == kExtensible) {
        if (held < 22) return false;
        f.code = int(LittleEndian(extra + 6, 2));  // The sub-format GUID starts with the format code.
      } else if ((f.code == kMsAdpcm || f.code == kImaAdpcm) && held >= 2) {
        f.samples_per_block = LittleEndian(extra, 2);
        f.coefficients.clear();
        if (f.code == kMsAdpcm && held >= 4) {
          const std::size_t count = std::min<std::size_t>(LittleEndian(extra + 2, 2), (held - 4) / 4);
          for (std::size_t i = 0; i < 2 * count; ++i)
            f.coefficients.push_back(std::int16_t(LittleEndian(extra + 4 + 2 * i, 2)));
        }
      }
    } else if (std::memcmp(id, "data", 4) == 0) {
      if (f.code == 0) return false;  // Samples before their format.
      if ((f.channels != 1 && f.channels != 2) || f.rate == 0 || f.rate > 768000) return false;
      data = body;
      data_size = length < available ? length : available;  // A cut file keeps what it has.
      const std::size_t channels = std::size_t(f.channels);
      if (f.code == kMsAdpcm)
        return f.bits == 4 && f.block >= 7 * channels && f.samples_per_block >= 2 && !f.coefficients.empty() &&
               (f.samples_per_block - 2) * channels <= (f.block - 7 * channels) * 2;
      if (f.code == kImaAdpcm) return f.bits == 4 && f.block > 4 * channels && f.samples_per_block >= 1;
      const bool known = (f.code == kPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32)) ||
                         (f.code == kFloat && f.bits == 32) || ((f.code == kALaw || f.code == kMuLaw) && f.bits == 8);
      return known && f.block == channels * std::size_t(f.bits / 8);
    }
    if (length > available) return false;
    at += 8 + length + (length & 1);  // Chunks are padded to even lengths.
  }
  return false;
}

// The most frames `size` bytes of samples give, without decoding them: every whole frame of a sample
// format; for ADPCM, each block (a cut last one too) at most what its stated length holds.
std::size_t MostFrames(const Format& f, std::size_t size) {
  if (f.code != kMsAdpcm && f.code != kImaAdpcm) return size / f.block;
  const std::size_t channels = std::size_t(f.channels);
  const std::size_t per_block =
      f.code == kMsAdpcm ? f.samples_per_block
                         : std::min(f.samples_per_block, (f.block - 4 * channels) / (4 * channels) * 8 + 1);
  return (size / f.block + (size % f.block != 0 ? 1 : 0)) * per_block;
}

class WavStream final : public BlockStream {
 public:
  WavStream(const Format& format, const unsigned char* data, std::size_t size, SoundBytes keep)
      : format_(format), data_(data), size_(size), keep_(std::move(keep)) {
    rate_ = int(format.rate);
    channels_ = format.channels;
    frames_at_most_ = MostFrames(format, size);
  }

 private:
  // Sample formats a few thousand frames at a time; ADPCM a block at a time.
  bool NextBlock(std::vector<std::int16_t>& block) override {
    const Format& f = format_;
    if (f.code == kMsAdpcm || f.code == kImaAdpcm) {
      const std::size_t header = (f.code == kMsAdpcm ? 7 : 4) * std::size_t(f.channels);
      if (at_ >= size_ || size_ - at_ < header) return false;
      const std::size_t length = std::min(size_ - at_, f.block);
      const unsigned char* b = data_ + at_;
      at_ += f.block;
      if (f.code == kMsAdpcm) return DecodeMsAdpcmBlock(f, b, length, block);
      DecodeImaAdpcmBlock(f, b, length, block);
      return true;
    }
    constexpr std::size_t kFramesPerBlock = 4096;
    const std::size_t frames = std::min(kFramesPerBlock, at_ < size_ ? (size_ - at_) / f.block : 0);
    if (frames == 0) return false;
    const std::size_t step = std::size_t(f.bits / 8), count = frames * std::size_t(f.channels);
    const std::size_t first = block.size();
    block.resize(first + count);
    for (std::size_t i = 0; i < count; ++i) block[first + i] = Sample(data_ + at_ + i * step, f.code, f.bits);
    at_ += frames * f.block;
    return true;
  }
  bool Restart() override {
    at_ = 0;
    return true;
  }

  Format format_;
  const unsigned char* data_;
  std::size_t size_;
  SoundBytes keep_;
  std::size_t at_ = 0;  // Next byte of the samples to decode.
};

}  // namespace

std::unique_ptr<BlockStream> OpenWavStream(const unsigned char* bytes, std::size_t size, SoundBytes keep) {
  Format format;
  const unsigned char* data = nullptr;
  std::size_t data_size = 0;
  if (!ParseWav(bytes, size, format, data, data_size)) return nullptr;
  return std::make_unique<WavStream>(format, data, data_size, std::move(keep));
}

}  // namespace kit
