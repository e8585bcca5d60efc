// Decodes a sound exactly as the game's mixer holds it (SDL2_mixer, 44100 Hz, signed 16-bit, stereo) and
// writes the raw samples to a file, so the desktop tests can recognise it, sample for sample, in what the
// game played into SDL's disk audio driver.
//   decode_sound <sound file> <raw output>
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <sound file> <raw output>\n", argv[0]);
    return 2;
  }
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG) == 0 ||
      Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    std::fprintf(stderr, "no mixer: %s\n", SDL_GetError());
    return 1;
  }
  Mix_Chunk* chunk = Mix_LoadWAV(argv[1]);
  if (chunk == nullptr) {
    std::fprintf(stderr, "%s: %s\n", argv[1], SDL_GetError());
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  const bool ok = out != nullptr && std::fwrite(chunk->abuf, 1, chunk->alen, out) == chunk->alen;
  if (out != nullptr && std::fclose(out) != 0) return 1;
  Mix_FreeChunk(chunk);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_Quit();
  return ok ? 0 : 1;
}
