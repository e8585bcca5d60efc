// Turns a sound file into 16-bit PCM at the file's own rate; the format is told by content, not name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kit {

struct DecodedSound {
  int rate = 0;                       // Frames per second, as the file states it.
  int channels = 0;                   // 1 or 2.
  std::vector<std::int16_t> samples;  // Interleaved; samples.size() is a multiple of channels.
  std::size_t Frames() const { return channels > 0 ? samples.size() / std::size_t(channels) : 0; }
};

// Sound files larger than this are refused before they are read, and decoding stops with nothing once
// the decoded samples would pass kMaxDecodedBytes.
constexpr std::size_t kMaxSoundFileBytes = 128u * 1024 * 1024;
constexpr std::size_t kMaxDecodedBytes = 1024u * 1024 * 1024;

// MP3 (MPEG-1, 2 and 2.5, layers I to III, ID3v2 and ID3v1 tags skipped, encoder delay and padding
// trimmed), WAV (PCM, float, A-law, mu-law) or Ogg Vorbis; nothing for anything else, broken or empty.
std::optional<DecodedSound> DecodeSound(const unsigned char* bytes, std::size_t size);
// The same for a file; on failure `why` (when given) says, for the log, what kept it from becoming sound.
std::optional<DecodedSound> DecodeSoundFile(const char* path, const char** why = nullptr);

// The decoders behind DecodeSound, each declining bytes that are not its format.
std::optional<DecodedSound> DecodeWav(const unsigned char* bytes, std::size_t size);
std::optional<DecodedSound> DecodeVorbis(const unsigned char* bytes, std::size_t size);
std::optional<DecodedSound> DecodeMp3(const unsigned char* bytes, std::size_t size);

}  // namespace kit
