// Ogg Vorbis through libvorbisfile (the reference decoder), read from memory.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sound_decode.h"

#include <vorbis/vorbisfile.h>

namespace kit {
namespace {

struct Reader {
  const unsigned char* bytes;
  std::size_t size;
  std::size_t at;
};

size_t Read(void* destination, size_t size, size_t count, void* source) {
  auto* reader = static_cast<Reader*>(source);
  if (size == 0) return 0;
  const std::size_t items = std::min(count, (reader->size - reader->at) / size);
  std::memcpy(destination, reader->bytes + reader->at, items * size);
  reader->at += items * size;
  return items;
}

int Seek(void* source, ogg_int64_t offset, int whence) {
  auto* reader = static_cast<Reader*>(source);
  const long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (long long)reader->at : (long long)reader->size;
  const long long target = base + (long long)offset;
  if (target < 0 || target > (long long)reader->size) return -1;
  reader->at = std::size_t(target);
  return 0;
}

long Tell(void* source) { return long(static_cast<Reader*>(source)->at); }

// One open stream, cleared whatever happens.
class Stream {
 public:
  explicit Stream(Reader* reader) {
    const ov_callbacks callbacks{Read, Seek, nullptr, Tell};
    open_ = ov_open_callbacks(reader, &file_, nullptr, 0, callbacks) == 0;
  }
  ~Stream() {
    if (open_) ov_clear(&file_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  OggVorbis_File* get() { return open_ ? &file_ : nullptr; }

 private:
  OggVorbis_File file_{};
  bool open_ = false;
};

}  // namespace

std::optional<DecodedSound> DecodeVorbis(const unsigned char* bytes, std::size_t size) {
  if (size > std::size_t(LONG_MAX)) return std::nullopt;
  Reader reader{bytes, size, 0};
  Stream stream(&reader);
  OggVorbis_File* file = stream.get();
  if (file == nullptr) return std::nullopt;
  const vorbis_info* info = ov_info(file, -1);
  if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate <= 0 || info->rate > 768000)
    return std::nullopt;
  DecodedSound sound;
  sound.rate = int(info->rate);
  sound.channels = info->channels;
  char buffer[16384];
  for (;;) {
    int section = 0;
    // 16-bit signed little-endian samples, whatever the machine.
    const long got = ov_read(file, buffer, sizeof buffer, 0, 2, 1, &section);
    if (got == OV_HOLE) continue;  // A gap in the data: decoding goes on after it.
    if (got <= 0) break;           // The end, or a stream broken past repair: keep what was decoded.
    const vorbis_info* now = ov_info(file, section);
    if (now == nullptr || now->channels != sound.channels || now->rate != sound.rate) return std::nullopt;
    if ((sound.samples.size() + std::size_t(got) / 2) * 2 > kMaxDecodedBytes) return std::nullopt;
    for (long i = 0; i + 1 < got; i += 2)
      sound.samples.push_back(std::int16_t(std::uint16_t(std::uint8_t(buffer[i]) | std::uint8_t(buffer[i + 1]) << 8)));
  }
  sound.samples.resize(sound.samples.size() / std::size_t(sound.channels) * std::size_t(sound.channels));
  if (sound.samples.empty()) return std::nullopt;
  return sound;
}

}  // namespace kit
