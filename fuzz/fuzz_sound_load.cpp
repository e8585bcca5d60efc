// Any bytes as a sound file, through the real backend's LoadSound (the kit's decoders, then SDL's
// conversion to the mixer's format) on SDL's dummy audio driver: a handle or -1, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <SDL_mixer.h>

#include "kit.h"
#include "sdl_backend.h"
#include "temp_file.h"

namespace {

// Decoded sounds stay loaded until the mixer closes; closing now and then bounds the memory they take.
constexpr int kLoadsPerOpening = 64;
int loads = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  kit::sdl::OpenAudio();
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  if (Mix_QuerySpec(&frequency, &format, &channels) == 0) std::abort();  // Silent: every load would just fail.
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
