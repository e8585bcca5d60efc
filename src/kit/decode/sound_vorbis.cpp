// Ogg Vorbis through libvorbisfile (the reference decoder), read from memory. Rewind opens the file
// afresh rather than seeking, so the start comes out as it did the first time.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "decode/sound_formats.h"

#include <vorbis/vorbisfile.h>

namespace kit {
namespace {

// Whole items only, as the C library's fread counts them.
size_t ReadBytes(void* destination, size_t size, size_t count, void* source) {
  auto* reader = static_cast<MemoryReader*>(source);
  if (size == 0) return 0;
  const std::size_t items = std::min(count, (reader->size - reader->at) / size);
  return reader->Read(destination, items * size) / size;
}

int Seek(void* source, ogg_int64_t offset, int whence) {
  return static_cast<MemoryReader*>(source)->Seek((long long)offset, whence) < 0 ? -1 : 0;
}

long Tell(void* source) { return long(static_cast<MemoryReader*>(source)->at); }

class VorbisStream final : public BlockStream {
 public:
  VorbisStream(const unsigned char* bytes, std::size_t size, SoundBytes keep)
      : keep_(std::move(keep)), reader_{bytes, size, 0} {}
  ~VorbisStream() override { Close(); }
  VorbisStream(const VorbisStream&) = delete;
  VorbisStream& operator=(const VorbisStream&) = delete;

  // Opened afresh from the first byte, which puts the decoder back exactly where a new one starts.
  bool Open() {
    Close();
    reader_.at = 0;
    const ov_callbacks callbacks{ReadBytes, Seek, nullptr, Tell};
    open_ = ov_open_callbacks(&reader_, &file_, nullptr, 0, callbacks) == 0;
    if (!open_) return false;
    const vorbis_info* info = ov_info(&file_, -1);
    if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate <= 0 || info->rate > 768000)
      return false;
    return TakeFormat(info->rate, info->channels);
  }

 private:
  void Close() {
    if (open_) ov_clear(&file_);
    open_ = false;
  }

  bool NextBlock(std::vector<std::int16_t>& block) override {
    if (!open_) return false;
    char buffer[16384];
    for (;;) {
      int section = 0;
      // 16-bit signed little-endian samples, whatever the machine.
      const long got = ov_read(&file_, buffer, sizeof buffer, 0, 2, 1, &section);
      if (got == OV_HOLE) continue;  // A gap in the data: decoding goes on after it.
      if (got <= 0) return false;    // The end, or a stream broken past repair.
      // A stream whose later part has another rate or channel count ends where that part starts.
      const vorbis_info* now = ov_info(&file_, section);
      if (now == nullptr || now->channels != channels_ || now->rate != rate_) return false;
      const std::size_t samples = std::size_t(got) / 2 / std::size_t(channels_) * std::size_t(channels_);
      if (samples == 0) continue;
      const std::size_t first = block.size();
      block.resize(first + samples);
      for (std::size_t i = 0; i < samples; ++i) {
        const unsigned low = std::uint8_t(buffer[2 * i]), high = std::uint8_t(buffer[2 * i + 1]);
        block[first + i] = std::int16_t(std::uint16_t(low | high << 8));
      }
      return true;
    }
  }

  bool Restart() override { return Open(); }

  SoundBytes keep_;
  MemoryReader reader_;
  OggVorbis_File file_{};
  bool open_ = false;
};

}  // namespace

std::unique_ptr<BlockStream> OpenVorbisStream(const unsigned char* bytes, std::size_t size, SoundBytes keep) {
  if (size > std::size_t(LONG_MAX)) return nullptr;
  auto stream = std::make_unique<VorbisStream>(bytes, size, std::move(keep));
  if (!stream->Open()) return nullptr;
  return stream;
}

}  // namespace kit
