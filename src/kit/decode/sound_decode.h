// The sound seam: the kit's one way from a sound file to 16-bit PCM at the file's own rate.
// In: a file's path (UTF-8) or its bytes. Out: either a pull decoder (SoundStream) that gives the next
// block on demand, for sounds decoded while they play, or the whole sound at once (DecodedSound), for
// sounds held in memory; both are the same code. The format is told by content, not name: MP3
// (libmpg123), Ogg Vorbis (libvorbisfile) and WAV (our own), each behind sound_formats.h.
// Below it only the standard library, the decoding libraries and the kit's file reading (file_bytes.h);
// the mixer and the backends' sound sit above it and take what it gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "decode/sound_stream.h"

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
