// Turns a sound file into 16-bit PCM at the file's own rate; the format is told by content, not name.
// Two ways: a pull decoder (SoundStream) that gives the next block on demand, for sounds decoded while
// playing, and the whole sound at once (DecodeSound), for sounds held in memory. Both are the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kit {

struct DecodedSound {
  int rate = 0;                       // Frames per second, as the file states it.
  int channels = 0;                   // 1 or 2.
  std::vector<std::int16_t> samples;  // Interleaved; samples.size() is a multiple of channels.
  std::size_t Frames() const { return channels > 0 ? samples.size() / std::size_t(channels) : 0; }
};

// Sound files larger than this are refused before they are read. DecodeSound refuses a sound once its
// decoded samples would pass kMaxDecodedBytes; a streamed sound has no decoded size.
constexpr std::size_t kMaxSoundFileBytes = 128u * 1024 * 1024;
constexpr std::size_t kMaxDecodedBytes = 1024u * 1024 * 1024;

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

// The next `frames` frames of a voice playing `stream`: at the sound's end a loop starts the stream again
// and goes on with its first frame, seamlessly; a sound played once ends there, as does a loop whose
// stream cannot start again or gives nothing. Returns the frames written, fewer than asked only when the
// voice ended, and then sets `ended`.
std::size_t ReadPlaying(SoundStream& stream, std::int16_t* out, std::size_t frames, bool loop, bool& ended);

// A stream over `bytes`, its format told by content; nothing when no decoder takes the bytes or they
// hold no sound. The stream keeps `bytes` alive.
std::unique_ptr<SoundStream> OpenSoundStream(SoundBytes bytes);

// The whole sound at once; nothing for anything the decoders refuse, broken before its first frame,
// empty, or past kMaxDecodedBytes.
std::optional<DecodedSound> DecodeSound(const unsigned char* bytes, std::size_t size);

// What LoadSoundFile gives a backend: sounds up to kLongestHeldSeconds and kMaxHeldBytes decoded are
// decoded whole at load; a longer or larger one keeps the file's bytes and is decoded while it plays (a
// hostile header at a high rate would otherwise hold hundreds of megabytes).
constexpr double kLongestHeldSeconds = 180.0;
constexpr std::size_t kMaxHeldBytes = 64u * 1024 * 1024;
struct LoadedSound {
  DecodedSound held;  // The whole sound, when held; empty when streamed.
  SoundBytes file;    // The file, when streamed; null when held.
  int rate = 0;       // Both cases: the file's rate and channel count.
  int channels = 0;
  bool Streamed() const { return file != nullptr; }
};
// Reads and decodes a sound file; on failure `why` (when given) says, for the log, what kept it from
// becoming sound.
std::optional<LoadedSound> LoadSoundFile(const char* path, const char** why = nullptr);

}  // namespace kit
