// Any bytes as an image file: LoadImage gives a handle or -1, and a handle draws anywhere, also partly or
// wholly off the canvas and blended, without touching memory it does not own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "backend_support.h"
#include "kit.h"
#include "temp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int handle = kit::LoadImage(fuzz::WriteScratchFile(data, size));
  if (handle < -1 || handle == 0) std::abort();  // The contract: a handle (never 0) or -1.
  if (handle > 0) {
    for (const auto [x, y] : {std::pair{0, 0}, {-5, -7}, {630, 470}, {-9000, 100}, {100, 9000}}) {
      kit::SetBlendMode(kit::BlendMode::None, 255);
      kit::DrawImage(x, y, handle, true);
      kit::DrawImage(x, y, handle, false);
      kit::SetBlendMode(kit::BlendMode::Alpha, 100);
      kit::DrawImage(x, y, handle, true);
    }
    kit::SetBlendMode(kit::BlendMode::None, 255);
  }
  kit::ReleaseImages();  // Handles would otherwise pile up over millions of inputs.
  return 0;
}
