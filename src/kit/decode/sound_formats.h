// The decoders behind OpenSoundStream, for the shared kit's own use. Each format is a BlockStream: it
// gives its next block of samples on demand and can go back to its start; Read hands the blocks out in
// whatever sizes the caller asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "decode/sound_stream.h"

namespace kit {

// A file held in memory, read and sought through the callbacks a decoding library asks for.
struct MemoryReader {
  const unsigned char* bytes = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;  // The next byte to read.

  // Copies up to `wanted` bytes from `at` on; the count copied, fewer only at the end of the file.
  std::size_t Read(void* destination, std::size_t wanted);
  // Moves to `offset` from the start, from `at` or from the end (SEEK_SET, SEEK_CUR, SEEK_END); the new
  // position, or -1, staying put, for a position outside the file.
  long long Seek(long long offset, int whence);
};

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
  // The format a freshly opened decoder gives: the first becomes the stream's; after a restart, whether
  // it is still that one.
  bool TakeFormat(long rate, int channels);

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
