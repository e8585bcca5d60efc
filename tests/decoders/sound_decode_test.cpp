// Sound decoding against real encoders: every MPEG audio kind the kit accepts, with exact lengths where
// the encoder records them, tags before and after the audio, and WAV and Ogg Vorbis.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decode/sound_decode.h"
#include "file_bytes.h"
#include "fixture.h"

namespace {

namespace fs = std::filesystem;

void Put(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}

// A WAV of `frames` frames of a quiet tone; `bits` 8/16/24/32 integer, or -32 for float.
std::string Wav(int rate, int channels, int frames, int bits) {
  const int width = std::abs(bits) / 8;
  std::string data;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const double v = 0.25 * std::sin(i * 0.05 + c);
      if (bits == -32) {
        const float f = static_cast<float>(v);
        std::uint32_t raw;
        std::memcpy(&raw, &f, 4);
        Put(data, raw, 4);
      } else if (bits == 8) {
        Put(data, static_cast<std::uint32_t>(128 + std::lround(v * 127)), 1);
      } else {
        Put(data, static_cast<std::uint32_t>(std::lround(v * ((1u << (bits - 1)) - 1))), width);
      }
    }
  std::string wav = "RIFF";
  Put(wav, static_cast<std::uint32_t>(36 + data.size()), 4);
  wav += "WAVEfmt ";
  Put(wav, 16, 4);
  Put(wav, bits == -32 ? 3 : 1, 2);
  Put(wav, channels, 2);
  Put(wav, rate, 4);
  Put(wav, rate * channels * width, 4);
  Put(wav, channels * width, 2);
  Put(wav, std::abs(bits), 2);
  wav += "data";
  Put(wav, static_cast<std::uint32_t>(data.size()), 4);
  return wav + data;
}

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
std::optional<kit::DecodedSound> Decode(const std::string& bytes) {
  return kit::DecodeSound(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}
std::optional<kit::DecodedSound> DecodeFile(const fs::path& path) { return Decode(ReadFile(path)); }

class SoundDecode : public ::testing::Test {
 protected:
  fs::path dir = fixture::MakeTempFolder("sound-decode-");
  void TearDown() override { fs::remove_all(dir); }
  // Encodes a tone of `frames` frames with `command` ({in} and {out} replaced); the encoded file's path.
  std::string Encode(const std::string& command, int rate, int channels, int frames, const std::string& name) {
    const fs::path in = dir / (name + ".wav"), out = dir / name;
    WriteFile(in, Wav(rate, channels, frames, 16));
    std::string line = command;
    line.replace(line.find("{in}"), 4, in.string());
    line.replace(line.find("{out}"), 5, out.string());
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return out.string();
  }
};

// LAME writes the encoder delay and padding into its tag (in frames of 192 bytes or more: the bitrates
// below leave room), so the decoded length is the source's exactly.
TEST_F(SoundDecode, LayerThreeOfEveryMpegVersionDecodesToItsExactLength) {
  struct Case { const char* kind; int rate; int channels; const char* bitrate; };
  const Case cases[] = {
      {"MPEG-1", 44100, 2, "128"}, {"MPEG-1", 48000, 1, "96"},  {"MPEG-1", 32000, 2, "128"},
      {"MPEG-2", 22050, 2, "64"},  {"MPEG-2", 24000, 1, "64"},  {"MPEG-2", 16000, 1, "64"},
      {"MPEG-2.5", 11025, 2, "32"}, {"MPEG-2.5", 8000, 1, "32"},
  };
  constexpr int kFrames = 12345;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.rate));
    const std::string file = Encode(std::string("lame --quiet -b ") + c.bitrate + " {in} {out}", c.rate, c.channels,
                                    kFrames, std::to_string(c.rate) + ".mp3");
    const auto sound = DecodeFile(file);
    ASSERT_TRUE(sound.has_value());
    EXPECT_EQ(sound->rate, c.rate);
    EXPECT_EQ(sound->channels, c.channels);
    EXPECT_EQ(sound->Frames(), std::size_t(kFrames));
  }
}

// Layer II files carry no length: whole frames of 1152 samples come out, covering the source.
TEST_F(SoundDecode, LayerTwoOfMpegOneAndTwo) {
  for (const int rate : {48000, 44100, 24000, 16000}) {
    SCOPED_TRACE(rate);
    const std::string file = Encode("twolame --quiet -b 64 {in} {out}", rate, 2, 20000, std::to_string(rate) + ".mp2");
    const auto sound = DecodeFile(file);
    ASSERT_TRUE(sound.has_value());
    EXPECT_EQ(sound->rate, rate);
    EXPECT_EQ(sound->channels, 2);
    EXPECT_EQ(sound->Frames() % 1152, 0u);
    EXPECT_GE(sound->Frames(), 20000u);
    EXPECT_LE(sound->Frames(), 20000u + 2 * 1152);
  }
}

// No Debian package encodes layer I, so the test writes silent frames itself: 48 kHz, 128 kbit/s mono,
// 128 bytes a frame, every subband's allocation zero. Each frame is 384 samples.
TEST_F(SoundDecode, LayerOneFramesDecode) {
  std::string frame("\xFF\xFF\x44\xC0", 4);
  frame.resize(128, '\0');
  std::string file;
  for (int i = 0; i < 30; ++i) file += frame;
  const auto sound = kit::DecodeSound(reinterpret_cast<const unsigned char*>(file.data()), file.size());
  ASSERT_TRUE(sound.has_value());
  EXPECT_EQ(sound->rate, 48000);
  EXPECT_EQ(sound->channels, 1);
  EXPECT_EQ(sound->Frames(), 30u * 384);
  for (const auto s : sound->samples) ASSERT_EQ(s, 0);
}

// Tags around the audio change nothing: an ID3v2 tag followed by padding or junk before the first frame,
// and a 128-byte ID3v1 trailer.
TEST_F(SoundDecode, TagsBeforeAndAfterTheAudioAreSkipped) {
  const std::string plain = ReadFile(Encode("lame --quiet -b 128 {in} {out}", 44100, 2, 30000, "plain.mp3"));
  const auto reference = kit::DecodeSound(reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
  ASSERT_TRUE(reference.has_value());
  ASSERT_EQ(reference->Frames(), 30000u);

  std::string tag("ID3\x03\x00\x00\x00\x00\x01\x00", 10);  // Tag body of 128 bytes (sync-safe size).
  std::string frame = "TIT2";
  frame += std::string("\0\0\0\x06\0\0\0", 7) + "title";
  tag += frame + std::string(128 - frame.size(), '\0');
  const std::string trailer = "TAG" + std::string(125, 'x');
  const std::string junk = "not a frame, just junk";
  struct Case { const char* what; std::string bytes; };
  const Case cases[] = {
      {"ID3v2 tag", tag + plain},
      {"ID3v2 tag, zero padding", tag + std::string(300, '\0') + plain},
      {"ID3v2 tag, junk", tag + junk + plain},
      {"ID3v1 trailer", plain + trailer},
      {"both", tag + junk + plain + trailer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto sound = kit::DecodeSound(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
    ASSERT_TRUE(sound.has_value());
    EXPECT_EQ(sound->samples, reference->samples);
  }
}

TEST_F(SoundDecode, WavOfEverySampleKind) {
  struct Case { int bits; int channels; };
  for (const Case c : {Case{8, 1}, Case{16, 2}, Case{24, 1}, Case{32, 2}, Case{-32, 2}}) {
    SCOPED_TRACE(c.bits);
    const std::string wav = Wav(22050, c.channels, 1000, c.bits);
    const auto sound = kit::DecodeSound(reinterpret_cast<const unsigned char*>(wav.data()), wav.size());
    ASSERT_TRUE(sound.has_value());
    EXPECT_EQ(sound->rate, 22050);
    EXPECT_EQ(sound->channels, c.channels);
    ASSERT_EQ(sound->Frames(), 1000u);
    // Every kind holds the same tone: 0.25 of full scale, within the coarsest kind's step.
    for (int i = 0; i < 1000; i += 97)
      EXPECT_NEAR(sound->samples[std::size_t(i) * c.channels], 0.25 * std::sin(i * 0.05) * 32767, 300) << i;
  }
  const std::string cut = Wav(22050, 2, 1000, 16).substr(0, 44 + 4 * 600 + 3);  // Cut mid-frame.
  const auto partial = kit::DecodeSound(reinterpret_cast<const unsigned char*>(cut.data()), cut.size());
  ASSERT_TRUE(partial.has_value());
  EXPECT_EQ(partial->Frames(), 600u);
}

// Every WAV kind SDL reads, written by sox, gives the samples SDL's own reader gives (as 16 bits).
TEST_F(SoundDecode, WavKindsAsSdlReadsThem) {
  const std::string kinds[] = {"-e ms-adpcm", "-e ima-adpcm", "-e a-law", "-e u-law", "-b 8", "-b 16", "-b 24", "-b 32"};
  for (const std::string& kind : kinds) {
    for (const int channels : {1, 2}) {
      SCOPED_TRACE(kind + " channels " + std::to_string(channels));
      const std::string file = Encode("sox {in} " + kind + " {out}", 22050, channels, 5001, "kind.wav");
      const auto ours = DecodeFile(file);
      SDL_AudioSpec wav_format;
      Uint8* buffer = nullptr;
      Uint32 length = 0;
      ASSERT_NE(SDL_LoadWAV(file.c_str(), &wav_format, &buffer, &length), nullptr) << SDL_GetError();
      std::vector<std::int16_t> theirs;
      const int width = SDL_AUDIO_BITSIZE(wav_format.format) / 8;
      for (Uint32 at = 0; at + width <= length; at += width) {
        std::int32_t v = 0;
        std::memcpy(&v, buffer + at, width);
        if (width == 1) theirs.push_back(std::int16_t((int(buffer[at]) - 128) * 256));
        else if (width == 2) theirs.push_back(std::int16_t(v));
        else theirs.push_back(std::int16_t(v >> 16));
      }
      SDL_FreeWAV(buffer);
      ASSERT_TRUE(ours.has_value());
      EXPECT_EQ(ours->channels, channels);
      EXPECT_EQ(ours->rate, 22050);
      EXPECT_EQ(ours->samples, theirs);
    }
  }
}

TEST_F(SoundDecode, OggVorbis) {
  const std::string file = Encode("sox {in} {out}", 44100, 2, 44100, "tone.ogg");
  const auto sound = DecodeFile(file);
  ASSERT_TRUE(sound.has_value());
  EXPECT_EQ(sound->rate, 44100);
  EXPECT_EQ(sound->channels, 2);
  EXPECT_EQ(sound->Frames(), 44100u);
}

kit::SoundBytes Shared(const std::string& bytes) {
  return std::make_shared<const std::vector<unsigned char>>(bytes.begin(), bytes.end());
}

// Everything left in the stream, read in blocks of the given sizes in turn.
std::vector<std::int16_t> ReadAll(kit::SoundStream& stream, const std::vector<std::size_t>& sizes) {
  std::vector<std::int16_t> samples;
  const std::size_t channels = std::size_t(stream.Channels());
  for (std::size_t i = 0;; ++i) {
    const std::size_t want = sizes[i % sizes.size()];
    std::vector<std::int16_t> block(want * channels);
    const std::size_t got = stream.Read(block.data(), want);
    samples.insert(samples.end(), block.begin(), block.begin() + std::ptrdiff_t(got * channels));
    if (got < want) return samples;
  }
}

// A sound decoded while it plays is the sound decoded whole, whatever sizes it is read in, and Rewind
// starts it again at its first frame, from its end or part-way.
TEST_F(SoundDecode, StreamingGivesTheWholeDecodingInAnyBlockSizes) {
  struct Case { const char* command; int rate; int channels; const char* name; };
  const Case cases[] = {
      {"lame --quiet -b 128 {in} {out}", 44100, 2, "a.mp3"},  {"lame --quiet -b 64 {in} {out}", 22050, 1, "b.mp3"},
      {"twolame --quiet -b 64 {in} {out}", 48000, 2, "c.mp2"}, {"sox {in} {out}", 44100, 2, "d.ogg"},
      {"sox {in} {out}", 22050, 1, "e.ogg"},                   {"sox {in} -b 16 {out}", 22050, 2, "f.wav"},
      {"sox {in} -e ms-adpcm {out}", 22050, 2, "g.wav"},      {"sox {in} -e ima-adpcm {out}", 22050, 1, "h.wav"},
      {"sox {in} -e u-law {out}", 8000, 1, "i.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = ReadFile(Encode(c.command, c.rate, c.channels, 30011, c.name));
    const auto whole = Decode(bytes);
    ASSERT_TRUE(whole.has_value());
    auto stream = kit::OpenSoundStream(Shared(bytes));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Rate(), c.rate);
    EXPECT_EQ(stream->Channels(), c.channels);
    EXPECT_EQ(ReadAll(*stream, {1, 7, 1153, 4097, 333}), whole->samples);
    std::int16_t after_end[2];
    EXPECT_EQ(stream->Read(after_end, 1), 0u);
    ASSERT_TRUE(stream->Rewind());
    EXPECT_EQ(ReadAll(*stream, {4096}), whole->samples);
    std::vector<std::int16_t> part(2 * 12345);
    EXPECT_EQ(stream->Rewind() ? stream->Read(part.data(), 12345) : 0, 12345u);
    ASSERT_TRUE(stream->Rewind());
    EXPECT_EQ(ReadAll(*stream, {999}), whole->samples);
  }
}

// A file cut part-way still plays what it holds: the stream gives the frames before the cut (as the
// whole file decodes them) and then ends.
TEST_F(SoundDecode, ACutFileEndsWhereItIsCut) {
  for (const char* name : {"cut.mp3", "cut.ogg", "cut.wav"}) {
    SCOPED_TRACE(name);
    const std::string command = std::string(name) == "cut.mp3" ? "lame --quiet -b 128 {in} {out}"
                                : std::string(name) == "cut.ogg" ? "sox {in} {out}"
                                                                 : "sox {in} -e ima-adpcm {out}";
    const std::string bytes = ReadFile(Encode(command, 44100, 2, 5 * 44100, name));
    const auto whole = Decode(bytes);
    const auto cut = Decode(bytes.substr(0, bytes.size() / 2));
    ASSERT_TRUE(whole.has_value() && cut.has_value());
    // Ogg's headers take a few kilobytes before the first sample, so the cut falls before the middle.
    EXPECT_GT(cut->Frames(), whole->Frames() / 5);
    EXPECT_LT(cut->Frames(), whole->Frames() * 4 / 5);
    // The frames just before the cut may come out otherwise (MP3's bit reservoir, Vorbis's overlap).
    const std::size_t compared = (cut->Frames() - 2048) * 2;
    EXPECT_TRUE(
        std::equal(cut->samples.begin(), cut->samples.begin() + std::ptrdiff_t(compared), whole->samples.begin()));
  }
}

// Sounds up to kLongestHeldSeconds are held decoded; one frame longer and the file is kept and decoded
// while it plays.
TEST_F(SoundDecode, LongSoundsAreStreamedAndShortOnesHeld) {
  const int frames = int(kit::kLongestHeldSeconds) * 8000;
  for (const int extra : {0, 1}) {
    SCOPED_TRACE(extra);
    const fs::path file = dir / "long.wav";
    WriteFile(file, Wav(8000, 1, frames + extra, 16));
    const auto loaded = kit::LoadSoundFile(file.string().c_str());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->rate, 8000);
    EXPECT_EQ(loaded->channels, 1);
    EXPECT_EQ(loaded->Streamed(), extra == 1);
    EXPECT_EQ(loaded->held.Frames(), extra == 1 ? 0u : std::size_t(frames));
    if (loaded->Streamed()) {
      EXPECT_EQ(*loaded->file, *Shared(ReadFile(file)));
    }
  }
}

// An IMA ADPCM WAV, stereo at `rate`, of `blocks` silent 2048-byte blocks of 2041 frames each.
std::string ImaAdpcmWav(int rate, std::size_t blocks) {
  constexpr int kBlock = 2048, kFramesPerBlock = (kBlock - 8) / 8 * 8 + 1;
  const std::size_t data = blocks * kBlock;
  std::string wav = "RIFF";
  Put(wav, static_cast<std::uint32_t>(40 + data), 4);
  wav += "WAVEfmt ";
  Put(wav, 20, 4);
  Put(wav, 0x11, 2);
  Put(wav, 2, 2);
  Put(wav, static_cast<std::uint32_t>(rate), 4);
  Put(wav, static_cast<std::uint32_t>(std::int64_t(rate) * kBlock / kFramesPerBlock), 4);
  Put(wav, kBlock, 2);
  Put(wav, 4, 2);
  Put(wav, 2, 2);
  Put(wav, kFramesPerBlock, 2);
  wav += "data";
  Put(wav, static_cast<std::uint32_t>(data), 4);
  return wav + std::string(data, '\0');
}

// A sound shorter than kLongestHeldSeconds but past kMaxHeldBytes decoded (ADPCM stereo at 768 kHz takes
// four times its file's size) is streamed, told by its header before any of it is decoded; a short one at
// the same rate is still held.
TEST_F(SoundDecode, SoundsTooLargeToHoldDecodedAreStreamed) {
  constexpr std::size_t kDecodedBlock = 2041 * 2 * sizeof(std::int16_t);
  struct Case { std::size_t blocks; bool streamed; };
  const Case cases[] = {{kit::kMaxHeldBytes / kDecodedBlock + 1, true}, {376, false}};  // 21.9 s; 1 s.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks);
    const fs::path file = dir / "adpcm.wav";
    WriteFile(file, ImaAdpcmWav(768000, c.blocks));
    const auto loaded = kit::LoadSoundFile(file.string().c_str());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->rate, 768000);
    EXPECT_EQ(loaded->channels, 2);
    EXPECT_EQ(loaded->Streamed(), c.streamed);
    EXPECT_EQ(loaded->held.Frames(), c.streamed ? 0u : c.blocks * 2041);
  }
}

// One Ogg page holding one whole packet (the decoder reads no checksum).
std::string OggPage(const std::string& packet, int sequence) {
  std::string page = "OggS";
  page += std::string("\0", 1) + static_cast<char>(sequence == 0 ? 2 : 0);
  page += std::string(8, '\0');
  Put(page, 1, 4);
  Put(page, static_cast<std::uint32_t>(sequence), 4);
  Put(page, 0, 4);
  std::string lacing(packet.size() / 255, '\xFF');
  lacing += static_cast<char>(packet.size() % 255);
  page += static_cast<char>(lacing.size()) + lacing;
  return page + packet;
}

// A Vorbis stream whose comment header announces `comments` comments after a vendor string, then holds
// `rest`.
std::string VorbisHeaders(std::uint32_t comments, const std::string& rest = "") {
  std::string identification("\x01vorbis", 7);
  Put(identification, 0, 4);
  identification += '\x01';
  Put(identification, 8000, 4);
  Put(identification, 0, 4), Put(identification, 32000, 4), Put(identification, 0, 4);
  identification += std::string("\xB8\x01", 2);
  std::string comment("\x03vorbis", 7);
  Put(comment, 4, 4);
  comment += "test";
  Put(comment, comments, 4);
  comment += rest;
  return OggPage(identification, 0) + OggPage(comment, 1);
}

TEST_F(SoundDecode, WhatIsNoSoundGivesNothing) {
  const std::string plain = ReadFile(Encode("lame --quiet -b 128 {in} {out}", 44100, 2, 5000, "p.mp3"));
  // A format and then, instead of samples, a last chunk of odd length that ends the file without the pad
  // byte: the chunk walk once stepped past the end and read on from there.
  const std::string tone = Wav(8000, 1, 10, 16);
  const std::string odd_last_chunk = tone.substr(0, tone.find("data")) + std::string("junk\x03\0\0\0abc", 11);
  const std::string cases[] = {
      odd_last_chunk,
      "", "RIFF\x10\0\0\0WAVEfmt ", std::string("OggS") + std::string(60, '\x01'), std::string(5000, '\0'),
      Wav(8000, 3, 100, 16),                   // Three channels.
      VorbisHeaders(0),                        // Headers only, no audio.
      // The decoder once crashed on both: more comments than bytes, and a comment length it reads as negative.
      VorbisHeaders(0x7FFFFFFF), VorbisHeaders(1, std::string("\xF0\xFF\xFF\xFF", 4) + "abc"),
      Wav(8000, 1, 0, 16),                     // No samples.
      std::string("ID3\x03\0\0\0\0\x01\x00", 10) + std::string(128, '\0'),  // A tag and nothing else.
  };
  for (const std::string& bytes : cases)
    EXPECT_FALSE(kit::DecodeSound(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()).has_value())
        << bytes.size() << " bytes";
  const char* why = nullptr;
  EXPECT_FALSE(kit::LoadSoundFile((dir / "missing.mp3").string().c_str(), &why).has_value());
  EXPECT_STREQ(why, kit::Describe(kit::ReadProblem::Missing));
  WriteFile(dir / "junk.mp3", std::string(5000, '\0'));
  EXPECT_FALSE(kit::LoadSoundFile((dir / "junk.mp3").string().c_str(), &why).has_value());
  EXPECT_STREQ(why, "not a sound the kit can decode");
  EXPECT_TRUE(kit::DecodeSound(reinterpret_cast<const unsigned char*>(plain.data()), plain.size()).has_value());
}

}  // namespace
