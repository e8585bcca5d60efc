// MP3 through libmpg123, read from memory: MPEG-1, 2 and 2.5, layers I to III. mpg123 skips ID3v2 tags
// (also with junk before the first frame) and an ID3v1 trailer itself, and with gapless decoding it trims
// the encoder's delay and padding named in a LAME tag, so a tagged file of N samples decodes to exactly N.
#include <sys/types.h>  // off_t, for mpg123.h.

#include <climits>
#include <cstdio>
#include <cstring>

#include "sound_decode.h"

#include <mpg123.h>

namespace kit {
namespace {

struct Reader {
  const unsigned char* bytes;
  std::size_t size;
  std::size_t at;
};

mpg123_ssize_t Read(void* handle, void* destination, size_t wanted) {
  auto* reader = static_cast<Reader*>(handle);
  const std::size_t left = reader->size - reader->at;
  const std::size_t n = wanted < left ? wanted : left;
  std::memcpy(destination, reader->bytes + reader->at, n);
  reader->at += n;
  return mpg123_ssize_t(n);
}

off_t Seek(void* handle, off_t offset, int whence) {
  auto* reader = static_cast<Reader*>(handle);
  long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (long long)reader->at : (long long)reader->size;
  const long long target = base + (long long)offset;
  if (target < 0 || target > (long long)reader->size) return off_t(-1);
  reader->at = std::size_t(target);
  return off_t(target);
}

// One decoder handle, released whatever happens.
class Handle {
 public:
  Handle() : handle_(mpg123_new(nullptr, nullptr)) {}
  ~Handle() {
    if (handle_ == nullptr) return;
    mpg123_close(handle_);
    mpg123_delete(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  mpg123_handle* get() const { return handle_; }

 private:
  mpg123_handle* handle_;
};

// The library's global set-up, done once; harmless to repeat on versions where it does nothing.
bool LibraryReady() {
  static const bool ready = mpg123_init() == MPG123_OK;
  return ready;
}

}  // namespace

std::optional<DecodedSound> DecodeMp3(const unsigned char* bytes, std::size_t size) {
  if (!LibraryReady() || size == 0 || size > std::size_t(LONG_MAX)) return std::nullopt;
  Handle decoder;
  mpg123_handle* mh = decoder.get();
  if (mh == nullptr) return std::nullopt;
  // Quiet: the library would otherwise print its complaints about a broken file on stderr.
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
  // Signed 16-bit at the file's own rate and channel count.
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t rate_count = 0;
  mpg123_rates(&rates, &rate_count);
  for (size_t i = 0; i < rate_count; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

  Reader reader{bytes, size, 0};
  if (mpg123_replace_reader_handle(mh, Read, Seek, nullptr) != MPG123_OK ||
      mpg123_open_handle(mh, &reader) != MPG123_OK)
    return std::nullopt;

  DecodedSound sound;
  unsigned char buffer[16384];
  for (;;) {
    size_t done = 0;
    const int result = mpg123_read(mh, buffer, sizeof buffer, &done);
    if (result == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(mh, &rate, &channels, &encoding);
      // A stream that changes its format part-way is not one sound.
      if (encoding != MPG123_ENC_SIGNED_16 || (sound.rate != 0 && (sound.rate != rate || sound.channels != channels)))
        return std::nullopt;
      sound.rate = int(rate);
      sound.channels = channels;
    }
    if (done > 0) {
      if (sound.channels == 0) return std::nullopt;
      if ((sound.samples.size() + done / 2) * 2 > kMaxDecodedBytes) return std::nullopt;
      const std::size_t first = sound.samples.size();
      sound.samples.resize(first + done / 2);
      std::memcpy(&sound.samples[first], buffer, done / 2 * 2);
    }
    if (result == MPG123_DONE) break;
    if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;  // A broken stream keeps what it decoded.
  }
  if (sound.channels == 0 || sound.samples.empty()) return std::nullopt;
  sound.samples.resize(sound.samples.size() / std::size_t(sound.channels) * std::size_t(sound.channels));
  return sound;
}

}  // namespace kit
