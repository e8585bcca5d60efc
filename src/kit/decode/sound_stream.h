// What every sound decoder gives: a pull stream of 16-bit PCM over a file's bytes held in memory. Plain
// types only, so the decoders below the seam need nothing above them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kit {

// A sound file's bytes, shared by every stream decoding it (one per voice playing it).
using SoundBytes = std::shared_ptr<const std::vector<unsigned char>>;

// A pull decoder over a file in memory: MP3 (MPEG-1, 2 and 2.5, layers I to III, ID3v2 and ID3v1 tags
// skipped, encoder delay and padding trimmed), WAV (PCM, float, A-law, mu-law, ADPCM) or Ogg Vorbis.
class SoundStream {
 public:
  virtual ~SoundStream() = default;
  int Rate() const { return rate_; }
  int Channels() const { return channels_; }  // 1 or 2.
  // The most frames the sound can give, as its header and size tell before anything is decoded;
  // SIZE_MAX when the format does not tell.
  std::size_t FramesAtMost() const { return frames_at_most_; }
  // Decodes up to `frames` frames into `out` (interleaved); fewer only at the end of the sound, where it
  // gives 0. A stream broken part-way ends there, keeping what it gave.
  virtual std::size_t Read(std::int16_t* out, std::size_t frames) = 0;
  // Back to the first frame, so the next Read gives the sound's beginning; false when it cannot.
  virtual bool Rewind() = 0;

 protected:
  int rate_ = 0;
  int channels_ = 0;
  std::size_t frames_at_most_ = SIZE_MAX;
};

}  // namespace kit
