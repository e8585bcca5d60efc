// Any bytes as a sound decoded while it plays: the stream read in odd block sizes, started again at its
// end and part-way (the start must come out the same each time), then three looping voices of it in the
// shared mixer, resampled when it is not at the output rate. A refusal is fine; a crash, a hang or a
// start that changes is not.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "decode/sound_decode.h"
#include "mixer.h"

namespace {

constexpr std::size_t kMostFrames = std::size_t{1} << 18;  // Read at most this much of a sound.

std::vector<std::int16_t> ReadSome(kit::SoundStream& stream, std::size_t most) {
  static const std::size_t sizes[] = {1, 77, 4096, 333};
  const std::size_t channels = std::size_t(stream.Channels());
  std::vector<std::int16_t> samples;
  for (std::size_t i = 0; samples.size() / channels < most; ++i) {
    const std::size_t want = std::min(sizes[i % 4], most - samples.size() / channels);
    std::vector<std::int16_t> block(want * channels);
    const std::size_t got = stream.Read(block.data(), want);
    if (got > want) std::abort();
    samples.insert(samples.end(), block.begin(), block.begin() + std::ptrdiff_t(got * channels));
    if (got < want) break;
  }
  return samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = std::make_shared<const std::vector<unsigned char>>(data, data + size);
  const auto stream = kit::OpenSoundStream(bytes);
  if (!stream) return 0;
  if (stream->Rate() <= 0 || (stream->Channels() != 1 && stream->Channels() != 2)) std::abort();
  const std::vector<std::int16_t> first = ReadSome(*stream, kMostFrames);
  if (first.empty()) std::abort();  // An opened stream has at least one frame.
  const std::size_t frames = first.size() / std::size_t(stream->Channels());
  if (stream->Rewind()) {
    if (ReadSome(*stream, frames) != first) std::abort();
    const std::size_t half = (frames / 2 + 1) * std::size_t(stream->Channels());
    const std::vector<std::int16_t> start(first.begin(), first.begin() + std::ptrdiff_t(half));
    if (stream->Rewind() && ReadSome(*stream, frames / 2 + 1) != start) std::abort();
  }

  kit::LoadedSound sound;
  sound.file = bytes;
  sound.rate = stream->Rate();
  sound.channels = stream->Channels();
  kit::Mixer mixer;
  const int handle = mixer.AddSound(sound, 3);
  if (handle < 0) return 0;
  // A very short sound loops once per few frames, each round opening its decoder again: played once.
  const bool loop = frames >= 256;
  for (int voice = 0; voice < 3; ++voice) mixer.Play(handle, loop);
  std::vector<std::int16_t> out(2 * 1000);
  for (int i = 0; i < 3; ++i) mixer.Mix(out.data(), 1000);
  return 0;
}
