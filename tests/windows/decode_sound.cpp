// Decodes a sound with the kit's own decoders and writes it as the mixer plays it at the file's rate:
// 16-bit stereo, mono doubled. Lets a test find the sound in captured audio output.
//   decode_sound IN OUT.raw
#include <cstdio>

#include "decode/sound_decode.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: decode_sound IN OUT.raw\n");
    return 2;
  }
  const auto loaded = kit::LoadSoundFile(argv[1]);
  const kit::DecodedSound* sound = loaded && !loaded->Streamed() ? &loaded->held : nullptr;
  if (sound == nullptr) {
    std::fprintf(stderr, "decode_sound: cannot decode %s\n", argv[1]);
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) return 1;
  for (std::size_t frame = 0; frame < sound->Frames(); ++frame) {
    const std::int16_t* at = &sound->samples[frame * std::size_t(sound->channels)];
    const std::int16_t pair[2] = {at[0], sound->channels > 1 ? at[1] : at[0]};
    std::fwrite(pair, sizeof pair, 1, out);
  }
  std::printf("%d\n", sound->rate);
  return std::fclose(out) == 0 ? 0 : 1;
}
