// Picks the sound decoder by content: RIFF/WAVE and Ogg have signatures; anything else is tried as MP3,
// which may start with an ID3v2 tag or with junk before its first frame. Whole decoding is a stream read
// to its end, so a sound held in memory and the same sound decoded while playing give the same samples.
#include "decode/sound_decode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "decode/sound_formats.h"
#include "file_bytes.h"

namespace kit {
namespace {

std::unique_ptr<BlockStream> Open(const unsigned char* bytes, std::size_t size, SoundBytes keep) {
  if (bytes == nullptr || size == 0 || size > kMaxSoundFileBytes) return nullptr;
  std::unique_ptr<BlockStream> stream;
  if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0) {
    stream = OpenWavStream(bytes, size, std::move(keep));
  } else if (size >= 4 && std::memcmp(bytes, "OggS", 4) == 0) {
    stream = OpenVorbisStream(bytes, size, std::move(keep));
  } else {
    stream = OpenMp3Stream(bytes, size, std::move(keep));
  }
  if (!stream || stream->Rate() <= 0 || (stream->Channels() != 1 && stream->Channels() != 2) || !stream->Prime())
    return nullptr;
  return stream;
}

// Reads on until the end of the sound or `max_frames`; false once the samples would pass kMaxDecodedBytes.
bool ReadInto(SoundStream& stream, DecodedSound& sound, std::size_t max_frames) {
  constexpr std::size_t kFramesPerRead = 16384;
  const std::size_t channels = std::size_t(stream.Channels());
  const std::size_t fit = kMaxDecodedBytes / (channels * sizeof(std::int16_t));  // Frames that fit.
  for (;;) {
    const std::size_t held = sound.Frames();
    // One frame past what fits is asked for, to tell a sound that just fits from one too large.
    const std::size_t want = std::min({kFramesPerRead, max_frames - held, fit + 1 - held});
    if (want == 0) return true;
    sound.samples.resize((held + want) * channels);
    const std::size_t got = stream.Read(sound.samples.data() + held * channels, want);
    sound.samples.resize((held + got) * channels);
    if (held + got > fit) return false;
    if (got < want) return true;
  }
}

// Frames the stream gives, up to `limit`, decoded into a small block and dropped.
std::size_t CountFrames(SoundStream& stream, std::size_t limit) {
  constexpr std::size_t kFramesPerRead = 4096;
  std::vector<std::int16_t> block(kFramesPerRead * std::size_t(stream.Channels()));
  std::size_t frames = 0;
  while (frames < limit) {
    const std::size_t got = stream.Read(block.data(), std::min(kFramesPerRead, limit - frames));
    if (got == 0) break;
    frames += got;
  }
  return frames;
}

}  // namespace

std::size_t BlockStream::Read(std::int16_t* out, std::size_t frames) {
  const std::size_t channels = std::size_t(channels_);
  std::size_t done = 0;
  while (done < frames) {
    if (at_ == block_.size()) {
      block_.clear();
      at_ = 0;
      if (ended_ || !NextBlock(block_) || block_.empty()) {
        ended_ = true;
        block_.clear();
        break;
      }
    }
    const std::size_t n = std::min((block_.size() - at_) / channels, frames - done);
    std::memcpy(out + done * channels, block_.data() + at_, n * channels * sizeof(std::int16_t));
    at_ += n * channels;
    done += n;
  }
  return done;
}

bool BlockStream::Rewind() {
  block_.clear();
  at_ = 0;
  ended_ = !Restart();
  return !ended_;
}

std::size_t MemoryReader::Read(void* destination, std::size_t wanted) {
  const std::size_t left = size - at;
  const std::size_t n = wanted < left ? wanted : left;
  std::memcpy(destination, bytes + at, n);
  at += n;
  return n;
}

long long MemoryReader::Seek(long long offset, int whence) {
  const long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (long long)at : (long long)size;
  const long long target = base + offset;
  if (target < 0 || target > (long long)size) return -1;
  at = std::size_t(target);
  return target;
}

bool BlockStream::TakeFormat(long rate, int channels) {
  if (rate_ == 0) {
    rate_ = int(rate);
    channels_ = channels;
  }
  return rate == rate_ && channels == channels_;
}

bool BlockStream::Prime() {
  block_.clear();
  at_ = 0;
  ended_ = !NextBlock(block_) || block_.size() < std::size_t(channels_);
  return !ended_;
}

std::size_t ReadPlaying(SoundStream& stream, std::int16_t* out, std::size_t frames, bool loop, bool& ended) {
  const std::size_t channels = std::size_t(stream.Channels());
  std::size_t done = 0;
  bool rewound = false;
  while (done < frames) {
    const std::size_t got = stream.Read(out + done * channels, frames - done);
    done += got;
    if (done == frames) break;
    // At the end: a loop starts its decoder again, unless that just gave nothing (nothing to loop).
    if (!loop || (rewound && got == 0) || !stream.Rewind()) {
      ended = true;
      break;
    }
    rewound = true;
  }
  return done;
}

std::unique_ptr<SoundStream> OpenSoundStream(SoundBytes bytes) {
  if (!bytes) return nullptr;
  const unsigned char* data = bytes->data();
  const std::size_t size = bytes->size();
  return Open(data, size, std::move(bytes));
}

std::optional<DecodedSound> DecodeSound(const unsigned char* bytes, std::size_t size) {
  // The caller keeps the bytes alive for as long as this takes.
  const std::unique_ptr<BlockStream> stream = Open(bytes, size, nullptr);
  if (!stream) return std::nullopt;
  DecodedSound sound;
  sound.rate = stream->Rate();
  sound.channels = stream->Channels();
  if (!ReadInto(*stream, sound, SIZE_MAX) || sound.samples.empty()) return std::nullopt;
  return sound;
}

std::optional<LoadedSound> LoadSoundFile(const char* path, const char** why) {
  ReadProblem problem = ReadProblem::None;
  auto bytes = ReadFileBytes(path, kMaxSoundFileBytes, &problem);
  if (!bytes) {
    if (why != nullptr) *why = Describe(problem);
    return std::nullopt;
  }
  auto file = std::make_shared<const std::vector<unsigned char>>(std::move(*bytes));
  std::unique_ptr<SoundStream> stream = OpenSoundStream(file);
  if (!stream) {
    if (why != nullptr) *why = "not a sound the kit can decode";
    return std::nullopt;
  }
  LoadedSound sound;
  sound.rate = stream->Rate();
  sound.channels = stream->Channels();
  sound.held.rate = sound.rate;
  sound.held.channels = sound.channels;
  // A sound is held when it has at most this many frames. The header tells when it can; otherwise the
  // frames are counted, up to one past the most held, before any is kept, so a long sound never holds
  // minutes of samples, even for a moment (in the browser, memory once taken is never given back).
  const std::size_t held_at_most =
      std::min(std::size_t(std::ceil(kLongestHeldSeconds * sound.rate)),
               kMaxHeldBytes / (sizeof(std::int16_t) * std::size_t(sound.channels)));
  const std::size_t frames = stream->FramesAtMost() != SIZE_MAX ? stream->FramesAtMost()
                                                                : CountFrames(*stream, held_at_most + 1);
  if (frames > held_at_most) {
    sound.file = std::move(file);  // Decoded block by block while it plays.
    return sound;
  }
  if (!stream->Rewind()) {
    if (why != nullptr) *why = "not a sound the kit can decode";
    return std::nullopt;
  }
  sound.held.samples.reserve(frames * std::size_t(sound.channels));
  if (!ReadInto(*stream, sound.held, held_at_most)) {
    if (why != nullptr) *why = "too large to hold decoded";
    return std::nullopt;
  }
  return sound;
}

}  // namespace kit
