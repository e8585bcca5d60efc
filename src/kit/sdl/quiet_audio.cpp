// Keeps the sound libraries off the player's terminal. SDL loads ALSA at run time, and ALSA prints its
// complaints straight to stderr (nine lines on a machine without a sound card) before SDL reports the
// failure; the game already writes the one line that matters to its log. Installing a silent error
// handler in the very ALSA library SDL will use keeps the terminal clean. The library stays loaded for the
// run: unloading it would drop the handler before SDL loads it again.
#include <dlfcn.h>

#include "sdl/sdl_backend.h"

namespace kit::sdl {
namespace {

// ALSA's error handler type: file, line, function, error number, printf format and its arguments.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAudioLibraries() {
  static bool done = false;
  if (done) return;
  done = true;
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (alsa == nullptr) return;  // No ALSA: SDL will not use it either.
  if (auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(IgnoreAlsaError);
}

}  // namespace kit::sdl
