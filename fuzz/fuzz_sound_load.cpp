// Any bytes as a sound file, through the real backend's LoadSound (the kit's decoders, then the shared
// mixer with SDL's audio thread running it) on SDL's dummy audio driver: a handle or -1, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kit.h"
#include "sdl/sdl_backend.h"
#include "temp_file.h"

namespace {

// Decoded sounds stay loaded until the output closes; closing now and then bounds the memory they take.
constexpr int kLoadsPerOpening = 64;
int loads = 0;

// A valid WAV of four silent mono frames: it loads whenever there is sound output to load it into.
const std::uint8_t kTinyWav[] = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                 1, 0, 1, 0, 0x44, 0xac, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0,
                                 'd', 'a', 't', 'a', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  kit::sdl::OpenAudio();
  // Silent, every load would just fail and prove nothing.
  if (kit::LoadSound(fuzz::WriteScratchFile(kTinyWav, sizeof kTinyWav), 1) < 0) std::abort();
  // Frees the sounds still loaded before the module's own records go, so the leak check at exit is fair.
  std::atexit([] { kit::sdl::CloseAudio(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int handle = kit::LoadSound(fuzz::WriteScratchFile(data, size), 3);
  if (handle < -1) std::abort();
  if (++loads == kLoadsPerOpening) {
    kit::sdl::CloseAudio();
    kit::sdl::OpenAudio();
    loads = 0;
  }
  return 0;
}
