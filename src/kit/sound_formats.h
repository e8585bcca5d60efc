// The decoders behind OpenSoundStream, for the shared kit's own use. Each format is a BlockStream: it
// gives its next block of samples on demand and can go back to its start; Read hands the blocks out in
// whatever sizes the caller asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound_decode.h"

namespace kit {

class BlockStream : public SoundStream {
 public:
  std::size_t Read(std::int16_t* out, std::size_t frames) final;
  bool Rewind() final;
  // Decodes the first block: false when the sound has no frame (no stream is then given out).
  bool Prime();

 protected:
  // Appends the next block's samples (whole frames, at least one) to `block`; false at the end of the
  // sound or where it is broken.
  virtual bool NextBlock(std::vector<std::int16_t>& block) = 0;
  // Back to the start of the sound, in the format first seen; false when that cannot be done.
  virtual bool Restart() = 0;

 private:
  std::vector<std::int16_t> block_;
  std::size_t at_ = 0;  // Samples of block_ already handed out.
  bool ended_ = false;
};

// Each declines bytes that are not its format. The stream reads `size` bytes at `bytes`, which `keep`
// (when not null) keeps alive for the stream's life; with a null `keep` the caller does.
std::unique_ptr<BlockStream> OpenWavStream(const unsigned char* bytes, std::size_t size, SoundBytes keep);
std::unique_ptr<BlockStream> OpenVorbisStream(const unsigned char* bytes, std::size_t size, SoundBytes keep);
std::unique_ptr<BlockStream> OpenMp3Stream(const unsigned char* bytes, std::size_t size, SoundBytes keep);

}  // namespace kit
