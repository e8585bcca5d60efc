// Any bytes as a sound file, through the real backend's LoadSound (SDL2_mixer decodes the whole file) on
// SDL's dummy audio driver: a handle or -1, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <SDL_mixer.h>

#include "kit.h"
#include "sdl_backend.h"
#include "temp_file.h"

namespace {

// Decoded sounds stay loaded until the mixer closes; closing now and then bounds the memory they take.
constexpr int kLoadsPerOpening = 64;
int loads = 0;

// SDL_mixer 2.6.2's ID3v2 tag parser reads out of bounds: a text frame claiming more bytes than the tag
// holds is copied from a stack buffer (a 131-byte file crashes the game at start-up), and an unterminated
// UTF-16 text is measured with strlen past its heap buffer. Reported: LoadSound can skip leading ID3v2
// tags itself before decoding. Until then inputs opening with such a tag only rediscover those faults.
bool StartsWithId3v2Tag(const std::uint8_t* data, std::size_t size) {
  return size >= 10 && std::memcmp(data, "ID3", 3) == 0 && data[3] != 0xFF && data[4] != 0xFF;
}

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
  // SDL_mixer 2.6.2's Mix_LoadWAV leaks the opened file (descriptor and RWops) for a file under 12 bytes
  // ("Couldn't read first 12 bytes"); LoadSound passes the path straight to it. Reported; until LoadSound
  // opens and closes the file itself, such inputs would only rediscover that one leak.
  if (size < 12 || StartsWithId3v2Tag(data, size)) return 0;
  const int handle = kit::LoadSound(fuzz::WriteScratchFile(data, size), 3);
  if (handle < -1) std::abort();
  if (++loads == kLoadsPerOpening) {
    kit::sdl::CloseAudio();
    kit::sdl::OpenAudio();
    loads = 0;
  }
  return 0;
}
