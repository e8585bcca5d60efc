#include "mixer.h"

#include <algorithm>

namespace kit {
namespace {

// Sound files larger than this at the output rate are refused (about 6 minutes of stereo).
constexpr std::size_t kMaxFrames = std::size_t{16} * 1024 * 1024;

}  // namespace

int Mixer::AddSound(int rate, int channels, const std::int16_t* samples, std::size_t sample_count, int voices) {
  if (rate <= 0 || channels <= 0 || voices <= 0 || samples == nullptr) return -1;
  const std::size_t in_frames = sample_count / static_cast<std::size_t>(channels);
  if (in_frames == 0) return -1;
  const std::size_t out_frames =
      rate == kRate ? in_frames
                    : static_cast<std::size_t>((static_cast<std::uint64_t>(in_frames) * kRate + rate - 1) / rate);
  if (out_frames > kMaxFrames) return -1;

  auto left_right = [&](std::size_t frame, int side) -> std::int32_t {
    const std::size_t at = frame * static_cast<std::size_t>(channels);
    return samples[at + (channels > 1 ? side : 0)];
  };
  Sound sound;
  sound.frames.resize(out_frames * kChannels);
  for (std::size_t i = 0; i < out_frames; ++i) {
    for (int side = 0; side < kChannels; ++side) {
      std::int32_t value;
      if (rate == kRate) {
        value = left_right(i, side);
      } else {
        // Position in the input in 1/kRate steps: whole frame plus a fraction for linear interpolation.
        const std::uint64_t scaled = static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(rate);
        const std::size_t base = static_cast<std::size_t>(scaled / kRate);
        const std::int64_t fraction = static_cast<std::int64_t>(scaled % kRate);
        const std::int32_t a = left_right(std::min(base, in_frames - 1), side);
        const std::int32_t b = left_right(std::min(base + 1, in_frames - 1), side);
        value = static_cast<std::int32_t>(a + (b - a) * fraction / kRate);
      }
      sound.frames[i * kChannels + static_cast<std::size_t>(side)] = static_cast<std::int16_t>(value);
    }
  }
  sound.voices.resize(static_cast<std::size_t>(voices));
  sounds_.push_back(std::move(sound));
  return static_cast<int>(sounds_.size() - 1);
}

void Mixer::Play(int handle, bool loop) {
  if (!Valid(handle)) return;
  Sound& sound = sounds_[static_cast<std::size_t>(handle)];
  Voice& voice = sound.voices[sound.next_voice];
  sound.next_voice = (sound.next_voice + 1) % sound.voices.size();
  voice = Voice{true, loop, 0};
}

void Mixer::Stop(int handle) {
  if (!Valid(handle)) return;
  for (Voice& voice : sounds_[static_cast<std::size_t>(handle)].voices) voice.playing = false;
}

void Mixer::StopAll() {
  for (std::size_t i = 0; i < sounds_.size(); ++i) Stop(static_cast<int>(i));
}

void Mixer::SetPaused(bool paused) { paused_ = paused; }

void Mixer::Mix(std::int16_t* out, std::size_t frames) {
  const std::size_t samples = frames * kChannels;
  if (paused_) {
    std::fill(out, out + samples, std::int16_t{0});
    return;
  }
  sum_.assign(samples, 0);
  for (Sound& sound : sounds_) {
    const std::size_t length = sound.frames.size() / kChannels;
    for (Voice& voice : sound.voices) {
      std::size_t done = 0;
      while (voice.playing && done < frames) {
        const std::size_t run = std::min(frames - done, length - voice.position);
        const std::int16_t* from = sound.frames.data() + voice.position * kChannels;
        std::int32_t* to = sum_.data() + done * kChannels;
        for (std::size_t k = 0; k < run * kChannels; ++k) to[k] += from[k];
        done += run;
        voice.position += run;
        if (voice.position == length) {
          voice.position = 0;  // A loop goes on with its first frame in the very next output frame.
          voice.playing = voice.loop;
        }
      }
    }
  }
  for (std::size_t k = 0; k < samples; ++k)
    out[k] = static_cast<std::int16_t>(std::clamp<std::int32_t>(sum_[k], -32768, 32767));
}

std::size_t Mixer::SoundFrames(int handle) const {
  return Valid(handle) ? sounds_[static_cast<std::size_t>(handle)].frames.size() / kChannels : 0;
}

int Mixer::PlayingVoices() const {
  int playing = 0;
  for (const Sound& sound : sounds_)
    for (const Voice& voice : sound.voices) playing += voice.playing ? 1 : 0;
  return playing;
}

}  // namespace kit
