// MP3 through libmpg123, read from memory: MPEG-1, 2 and 2.5, layers I to III. mpg123 skips ID3v2 tags
// (also with junk before the first frame) and an ID3v1 trailer itself, and with gapless decoding it trims
// the encoder's delay and padding named in a LAME tag, so a tagged file of N samples decodes to exactly N.
// Rewind opens a fresh decoder on the same bytes, which trims the delay again exactly as the first time.
#include <sys/types.h>  // off_t, for mpg123.h.

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "decode/sound_formats.h"

#include <mpg123.h>

namespace kit {
namespace {

mpg123_ssize_t ReadBytes(void* handle, void* destination, size_t wanted) {
  return mpg123_ssize_t(static_cast<MemoryReader*>(handle)->Read(destination, wanted));
}

off_t Seek(void* handle, off_t offset, int whence) {
  return off_t(static_cast<MemoryReader*>(handle)->Seek((long long)offset, whence));
}

// The library's global set-up, done once; harmless to repeat on versions where it does nothing.
bool LibraryReady() {
  static const bool ready = mpg123_init() == MPG123_OK;
  return ready;
}

class Mp3Stream final : public BlockStream {
 public:
  Mp3Stream(const unsigned char* bytes, std::size_t size, SoundBytes keep)
      : keep_(std::move(keep)), reader_{bytes, size, 0} {}
  ~Mp3Stream() override { Close(); }
  Mp3Stream(const Mp3Stream&) = delete;
  Mp3Stream& operator=(const Mp3Stream&) = delete;

  // A fresh decoder from the first byte: the start of the sound, with the encoder's delay trimmed again.
  bool Open() {
    Close();
    reader_.at = 0;
    failed_ = false;
    handle_ = mpg123_new(nullptr, nullptr);
    if (handle_ == nullptr) return false;
    // Quiet: the library would otherwise print its complaints about a broken file on stderr.
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // Signed 16-bit at the file's own rate and channel count.
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    for (size_t i = 0; i < rate_count; ++i)
      mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_replace_reader_handle(handle_, ReadBytes, Seek, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle_, &reader_) != MPG123_OK)
      return false;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_SIGNED_16 ||
        rate <= 0 || (channels != 1 && channels != 2))
      return false;
    return TakeFormat(rate, channels);
  }

 private:
  void Close() {
    if (handle_ == nullptr) return;
    mpg123_close(handle_);
    mpg123_delete(handle_);
    handle_ = nullptr;
  }

  bool NextBlock(std::vector<std::int16_t>& block) override {
    if (handle_ == nullptr || failed_) return false;
    unsigned char buffer[16384];
    for (;;) {
      size_t done = 0;
      const int result = mpg123_read(handle_, buffer, sizeof buffer, &done);
      if (result == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(handle_, &rate, &channels, &encoding);
        // A stream that changes its format part-way ends there.
        if (encoding != MPG123_ENC_SIGNED_16 || rate != rate_ || channels != channels_) return false;
      }
      // An error or the end: what came with it is still given, and the stream ends after it.
      if (result != MPG123_OK && result != MPG123_NEW_FORMAT) failed_ = true;
      const std::size_t samples = done / 2 / std::size_t(channels_) * std::size_t(channels_);
      if (samples > 0) {
        const std::size_t first = block.size();
        block.resize(first + samples);
        std::memcpy(&block[first], buffer, samples * 2);
        return true;
      }
      if (failed_) return false;
    }
  }

  bool Restart() override { return Open(); }

  SoundBytes keep_;
  MemoryReader reader_;
  mpg123_handle* handle_ = nullptr;
  bool failed_ = false;  // The decoder reported the end or an error: nothing more comes.
};

}  // namespace

std::unique_ptr<BlockStream> OpenMp3Stream(const unsigned char* bytes, std::size_t size, SoundBytes keep) {
  if (!LibraryReady() || size == 0 || size > std::size_t(LONG_MAX)) return nullptr;
  auto stream = std::make_unique<Mp3Stream>(bytes, size, std::move(keep));
  if (!stream->Open()) return nullptr;
  return stream;
}

}  // namespace kit
