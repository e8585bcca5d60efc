// Any bytes as a sound file, through the real backend's LoadSound (SDL2_mixer decodes the whole file) on
// SDL's dummy audio driver: a handle or -1, never a crash.
#include <algorithm>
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

// True when a leading ID3v2 tag holds a frame claiming more bytes than the tag has left. SDL_mixer 2.6.2
// then copies that many bytes from a stack buffer (a 131-byte file crashes it). Reported; LoadSound can
// avoid it by skipping leading ID3v2 tags itself. Until then such inputs only rediscover that one crash.
bool Id3FrameOverrunsTag(const std::uint8_t* data, std::size_t size) {
  if (size < 10 || std::memcmp(data, "ID3", 3) != 0) return false;
  const int version = data[3];
  const std::size_t tag_end =
      std::min(size, 10 + (std::size_t{data[6] & 0x7Fu} << 21 | std::size_t{data[7] & 0x7Fu} << 14 |
                           std::size_t{data[8] & 0x7Fu} << 7 | std::size_t{data[9] & 0x7Fu}));
  const std::size_t header = version == 2 ? 6 : 10;
  for (std::size_t at = 10; at + header <= tag_end;) {
    if (data[at] == 0) return false;  // Padding: no more frames.
    std::size_t frame = 0;
    if (version == 2) {
      frame = std::size_t{data[at + 3]} << 16 | std::size_t{data[at + 4]} << 8 | data[at + 5];
    } else if (version == 4) {
      frame = std::size_t{data[at + 4] & 0x7Fu} << 21 | std::size_t{data[at + 5] & 0x7Fu} << 14 |
              std::size_t{data[at + 6] & 0x7Fu} << 7 | std::size_t{data[at + 7] & 0x7Fu};
    } else {
      frame = std::size_t{data[at + 4]} << 24 | std::size_t{data[at + 5]} << 16 | std::size_t{data[at + 6]} << 8 |
              data[at + 7];
    }
    if (frame > tag_end - at - header) return true;
    at += header + frame;
  }
  return false;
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
  if (size < 12 || Id3FrameOverrunsTag(data, size)) return 0;
  const int handle = kit::LoadSound(fuzz::WriteScratchFile(data, size), 3);
  if (handle < -1) std::abort();
  if (++loads == kLoadsPerOpening) {
    kit::sdl::CloseAudio();
    kit::sdl::OpenAudio();
    loads = 0;
  }
  return 0;
}
