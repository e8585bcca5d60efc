// Writes a sound exactly as the game's mixer plays it (the shared Mixer: 44100 Hz, signed 16-bit, stereo),
// one voice played once from start to end, as raw samples, so the desktop tests can recognise it, sample
// for sample, in what the game played into SDL's disk audio driver.
//   decode_sound <sound file> <raw output>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "decode/sound_decode.h"
#include "mixer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <sound file> <raw output>\n", argv[0]);
    return 2;
  }
  const char* why = nullptr;
  std::optional<kit::LoadedSound> sound = kit::LoadSoundFile(argv[1], &why);
  if (!sound) {
    std::fprintf(stderr, "%s: %s\n", argv[1], why != nullptr ? why : "not loaded");
    return 1;
  }
  const bool streamed = sound->Streamed();
  const int rate = sound->rate;
  const std::size_t frames = sound->held.Frames();
  kit::Mixer mixer;
  const int handle = mixer.AddSound(std::move(*sound), 1, &why);
  if (handle < 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], why != nullptr ? why : "refused by the mixer");
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) return 1;
  mixer.Play(handle, false);
  // A held sound lasts exactly its frames at the output rate; a streamed one until its voice ends.
  std::size_t left = streamed ? SIZE_MAX : (frames * std::size_t(kit::Mixer::kRate) + std::size_t(rate) / 2) / std::size_t(rate);
  std::vector<std::int16_t> block(4096 * kit::Mixer::kChannels);
  bool ok = true;
  while (left > 0 && (!streamed || mixer.PlayingVoices() > 0)) {
    const std::size_t count = left < 4096 ? left : 4096;
    mixer.Mix(block.data(), count);
    ok = ok && std::fwrite(block.data(), sizeof(std::int16_t) * kit::Mixer::kChannels, count, out) == count;
    left -= count;
  }
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
