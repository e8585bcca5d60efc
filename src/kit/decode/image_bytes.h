// A file held in memory, read field by field for the image decoders. Offsets are 64-bit so that a header's
// 32-bit offsets and sizes add up without wrapping; a field lying past the end reads as zeros, the way a
// short file has always read to the bitmap loader.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kit {

struct ByteView {
  const unsigned char* data = nullptr;
  std::size_t size = 0;

  // True when `count` bytes from `at` all lie inside the file.
  bool Has(std::uint64_t at, std::uint64_t count) const { return at <= size && count <= size - at; }
  std::uint32_t U8(std::uint64_t at) const { return at < size ? data[at] : 0u; }
  std::uint32_t Le16(std::uint64_t at) const { return U8(at) | U8(at + 1) << 8; }
  std::uint32_t Le32(std::uint64_t at) const { return Le16(at) | Le16(at + 2) << 16; }
};

// 0xAARRGGBB from four 8-bit channels.
constexpr std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// A channel of `bits` bits (1..8) stretched to 0..255, rounding down, as the bitmap loader always has.
constexpr std::uint32_t Expand(std::uint32_t value, int bits) { return value * 255u / ((1u << bits) - 1u); }

}  // namespace kit
