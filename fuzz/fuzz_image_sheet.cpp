// Any bytes as an image sheet, with any tile layout: the last 20 bytes are count, across, down, w and h
// (little-endian 32-bit each), the rest is the file. Every handle is then a tile or -1, and all draw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "backend_support.h"
#include "kit.h"
#include "temp_file.h"

namespace {

constexpr std::size_t kParameterBytes = 20;
constexpr int kMaxHandles = 1024;  // The caller's array; larger counts are passed as they come.

std::int32_t Int32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
  return static_cast<std::int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kParameterBytes) return 0;
  const std::uint8_t* p = data + size - kParameterBytes;
  const int count = Int32(p), across = Int32(p + 4), down = Int32(p + 8), w = Int32(p + 12), h = Int32(p + 16);
  // Only counts the handle array can hold are passed; the array is exactly that long so an overrun shows.
  if (count > kMaxHandles) return 0;
  std::vector<int> handles(count > 0 ? count : 1, -2);
  const int result = kit::LoadImageSheet(fuzz::WriteScratchFile(data, size - kParameterBytes), count, across, down,
                                         w, h, handles.data());
  if (result != 0 && result != -1) std::abort();
  for (int k = 0; k < count; ++k) {
    // On failure every handle is -1; on success every one is a real handle.
    if (result == -1 ? handles[k] != -1 : handles[k] <= 0) std::abort();
    kit::DrawImage(0, 0, handles[k], true);
    kit::DrawImage(600, 450, handles[k], true);
    kit::DrawImage(-(w / 2), -(h / 2), handles[k], false);
  }
  kit::ReleaseImages();
  return 0;
}
