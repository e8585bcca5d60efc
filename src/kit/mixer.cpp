// Each voice pulls its sound's frames at the sound's own rate (from memory, or from its own decoder for a
// streamed sound), running on into the first frames again for a loop. A sound at the output rate is
// copied as it is; any other goes through the voice's own libsamplerate converter, fed by a callback, so
// a loop's seam passes through the converter like any other frame and its filter never restarts.
#include "mixer.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace kit {
namespace {

// A 9 kHz tone in a 22.05 kHz sound keeps its level, and its image is removed: libsamplerate's fastest
// sinc filter passes only 80 % of the band up to the input's Nyquist frequency (8.8 kHz there).
constexpr int kConverter = SRC_SINC_MEDIUM_QUALITY;
constexpr std::size_t kStep = 512;  // Frames mixed or pulled at a time.

}  // namespace

struct Mixer::Impl {
  struct Sound;
  struct Voice {
    Sound* sound = nullptr;
    bool playing = false;
    bool loop = false;
    bool ended = false;     // The source has given its last frame (a converter may still hold some).
    bool unheard = false;   // Started, and not yet in any Mix: its latency is still to be recorded.
    std::int64_t play_us = 0;
    std::size_t position = 0;              // Held: the next frame at the sound's rate.
    std::unique_ptr<SoundStream> stream;   // Streamed: this voice's decoder, opened at its first play.
    SRC_STATE* converter = nullptr;        // Other rates than the output's.
    std::vector<std::int16_t> pulled;      // The converter's input, as pulled...
    std::vector<float> feed;               // ...and as it takes it, kept until it has used it up.

    Voice() = default;
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;
    ~Voice() {
      if (converter != nullptr) src_delete(converter);
    }
  };
  struct Sound {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // Held: interleaved at its own rate.
    StreamOpener open;                  // Streamed: opens a decoder on the sound, for each voice.
    std::vector<std::unique_ptr<Voice>> voices;
    std::size_t next_voice = 0;
    std::size_t Frames() const { return samples.size() / std::size_t(channels); }
  };

  std::vector<std::unique_ptr<Sound>> sounds;
  std::vector<std::int32_t> sum;
  std::vector<std::int16_t> scratch = std::vector<std::int16_t>(kStep * kChannels);
  std::vector<float> converted = std::vector<float>(kStep * kChannels);
  int plays_heard = 0;
  double worst_ms = 0.0, total_ms = 0.0;

  Sound* Find(int handle) const {
    return handle >= 0 && std::size_t(handle) < sounds.size() ? sounds[std::size_t(handle)].get() : nullptr;
  }
  int Add(std::unique_ptr<Sound> sound, int voices, const char** why);
  void MixVoice(Voice& voice, std::size_t frames);
  static std::size_t Pull(Voice& voice, std::int16_t* out, std::size_t frames);
  static long Feed(void* data, float** out);
  static bool MakeConverter(Voice& voice);
};

// Up to `frames` of the voice's frames at its sound's rate and channel count; fewer once its sound has
// ended (a loop never ends, unless its decoder cannot start again).
std::size_t Mixer::Impl::Pull(Voice& voice, std::int16_t* out, std::size_t frames) {
  const auto& sound = *voice.sound;
  const std::size_t channels = std::size_t(sound.channels);
  if (voice.stream) return voice.ended ? 0 : ReadPlaying(*voice.stream, out, frames, voice.loop, voice.ended);
  std::size_t done = 0;
  while (done < frames && !voice.ended) {
    const std::size_t length = sound.Frames();
    const std::size_t run = std::min(frames - done, length - voice.position);
    std::memcpy(out + done * channels, sound.samples.data() + voice.position * channels,
                run * channels * sizeof(std::int16_t));
    done += run;
    voice.position += run;
    if (voice.position == length) {
      voice.position = 0;  // A loop goes on with its first frame right after its last.
      voice.ended = !voice.loop;
    }
  }
  return done;
}

// The converter's callback: the voice's next frames as floats.
long Mixer::Impl::Feed(void* data, float** out) {
  Voice& voice = *static_cast<Voice*>(data);
  const std::size_t got = voice.ended ? 0 : Pull(voice, voice.pulled.data(), kStep);
  const std::size_t count = got * std::size_t(voice.sound->channels);
  for (std::size_t i = 0; i < count; ++i) voice.feed[i] = float(voice.pulled[i]) * (1.0f / 32768.0f);
  *out = voice.feed.data();
  return long(got);
}

bool Mixer::Impl::MakeConverter(Voice& voice) {
  int error = 0;
  const int channels = voice.sound->channels;
  voice.converter = src_callback_new(Feed, kConverter, channels, &error, &voice);
  if (voice.converter == nullptr) return false;
  voice.pulled.resize(kStep * std::size_t(channels));
  voice.feed.resize(kStep * std::size_t(channels));
  return true;
}

Mixer::Mixer() : impl_(std::make_unique<Impl>()) {}
Mixer::~Mixer() = default;

int Mixer::Impl::Add(std::unique_ptr<Sound> sound, int voices, const char** why) {
  auto refuse = [why](const char* reason) {
    if (why != nullptr) *why = reason;
    return -1;
  };
  if (voices <= 0) return refuse("no voices");
  if (sound->channels != 1 && sound->channels != 2) return refuse("unsupported channel count");
  if (sound->rate <= 0 || !src_is_valid_ratio(double(kRate) / sound->rate)) return refuse("unsupported sample rate");
  if (!sound->open && sound->samples.size() < std::size_t(sound->channels)) return refuse("no samples");
  sound->samples.resize(sound->Frames() * std::size_t(sound->channels));  // Whole frames only.
  for (int i = 0; i < voices; ++i) {
    sound->voices.push_back(std::make_unique<Voice>());
    sound->voices.back()->sound = sound.get();
  }
  // A converter holds some hundreds of kilobytes: the first voice's is made now, so a sound that cannot
  // have one is refused here, and the others' at their first play.
  if (sound->rate != kRate && !MakeConverter(*sound->voices[0])) return refuse("no resampler");
  sounds.push_back(std::move(sound));
  return int(sounds.size() - 1);
}

int Mixer::AddSound(int rate, int channels, const std::int16_t* samples, std::size_t sample_count, int voices,
                    const char** why) {
  auto sound = std::make_unique<Impl::Sound>();
  sound->rate = rate;
  sound->channels = channels;
  if (samples != nullptr && channels > 0) sound->samples.assign(samples, samples + sample_count);
  return impl_->Add(std::move(sound), voices, why);
}

int Mixer::AddSound(LoadedSound loaded, int voices, const char** why) {
  if (loaded.Streamed()) {
    SoundBytes file = std::move(loaded.file);
    return AddStreamedSound(loaded.rate, loaded.channels, [file] { return OpenSoundStream(file); }, voices, why);
  }
  auto sound = std::make_unique<Impl::Sound>();
  sound->rate = loaded.held.rate;
  sound->channels = loaded.held.channels;
  sound->samples = std::move(loaded.held.samples);
  return impl_->Add(std::move(sound), voices, why);
}

int Mixer::AddStreamedSound(int rate, int channels, StreamOpener open, int voices, const char** why) {
  // Opened once here, so a file no decoder takes is refused now rather than falling silent at play.
  auto first = open ? open() : nullptr;
  if (!first || first->Rate() != rate || first->Channels() != channels) {
    if (why != nullptr) *why = "not a sound the kit can decode";
    return -1;
  }
  auto sound = std::make_unique<Impl::Sound>();
  sound->rate = rate;
  sound->channels = channels;
  sound->open = std::move(open);
  const int handle = impl_->Add(std::move(sound), voices, why);
  if (handle >= 0) impl_->sounds[std::size_t(handle)]->voices[0]->stream = std::move(first);
  return handle;
}

void Mixer::Play(int handle, bool loop, std::int64_t now_us) {
  Impl::Sound* sound = impl_->Find(handle);
  if (sound == nullptr) return;
  Impl::Voice& voice = *sound->voices[sound->next_voice];
  sound->next_voice = (sound->next_voice + 1) % sound->voices.size();
  voice.playing = false;
  voice.unheard = false;  // A play cut before it was heard is not counted.
  if (sound->open) {
    const bool ready = voice.stream ? voice.stream->Rewind() : (voice.stream = sound->open()) != nullptr;
    if (!ready) return;
  }
  if (sound->rate != kRate) {
    if (voice.converter != nullptr) {
      src_reset(voice.converter);
    } else if (!Impl::MakeConverter(voice)) {
      return;
    }
  }
  voice.position = 0;
  voice.loop = loop;
  voice.ended = false;
  voice.playing = true;
  voice.unheard = true;
  voice.play_us = now_us;
}

void Mixer::Stop(int handle) {
  Impl::Sound* sound = impl_->Find(handle);
  if (sound == nullptr) return;
  for (auto& voice : sound->voices) voice->playing = voice->unheard = false;
}

void Mixer::StopAll() {
  for (std::size_t i = 0; i < impl_->sounds.size(); ++i) Stop(int(i));
}

void Mixer::SetPaused(bool paused) { paused_ = paused; }

void Mixer::Impl::MixVoice(Voice& voice, std::size_t frames) {
  const Sound& sound = *voice.sound;
  const bool mono = sound.channels == 1;
  std::size_t done = 0;
  while (voice.playing && done < frames) {
    const std::size_t want = std::min(kStep, frames - done);
    std::size_t got = 0;
    std::int32_t* to = sum.data() + done * kChannels;
    if (voice.converter == nullptr) {
      got = Pull(voice, scratch.data(), want);
      for (std::size_t i = 0; i < got; ++i) {
        to[2 * i] += scratch[mono ? i : 2 * i];
        to[2 * i + 1] += scratch[mono ? i : 2 * i + 1];
      }
      if (voice.ended) voice.playing = false;
    } else {
      const long made = src_callback_read(voice.converter, double(kRate) / sound.rate, long(want), converted.data());
      got = made > 0 ? std::size_t(made) : 0;
      for (std::size_t i = 0; i < got; ++i) {
        const std::int32_t left = std::int32_t(std::lrint(converted[mono ? i : 2 * i] * 32768.0f));
        to[2 * i] += left;
        to[2 * i + 1] += mono ? left : std::int32_t(std::lrint(converted[2 * i + 1] * 32768.0f));
      }
      // Fewer frames than asked only once the converter has given out the last of the sound.
      if (got < want) voice.playing = false;
    }
    done += got;
  }
}

void Mixer::Mix(std::int16_t* out, std::size_t frames, std::int64_t now_us, std::size_t queued_frames) {
  const std::size_t samples = frames * kChannels;
  if (paused_ || frames == 0) {
    std::fill(out, out + samples, std::int16_t{0});
    return;
  }
  Impl& m = *impl_;
  m.sum.assign(samples, 0);
  // Every play starts at the start of this buffer, so it is heard once the frames queued before it are.
  const double wait_ms = double(now_us) / 1000.0 + double(queued_frames) * 1000.0 / kRate;
  for (auto& sound : m.sounds)
    for (auto& voice : sound->voices) {
      if (!voice->playing) continue;
      if (voice->unheard) {
        const double ms = wait_ms - double(voice->play_us) / 1000.0;
        ++m.plays_heard;
        m.total_ms += ms;
        m.worst_ms = std::max(m.worst_ms, ms);
        voice->unheard = false;
      }
      m.MixVoice(*voice, frames);
    }
  for (std::size_t k = 0; k < samples; ++k) out[k] = std::int16_t(std::clamp<std::int32_t>(m.sum[k], -32768, 32767));
}

std::size_t Mixer::SoundFrames(int handle) const {
  const Impl::Sound* sound = impl_->Find(handle);
  return sound != nullptr && !sound->open ? sound->Frames() : 0;
}

int Mixer::PlayingVoices() const {
  int playing = 0;
  for (const auto& sound : impl_->sounds)
    for (const auto& voice : sound->voices) playing += voice->playing ? 1 : 0;
  return playing;
}

Mixer::Latency Mixer::PlayLatency() const {
  Latency latency;
  latency.plays = impl_->plays_heard;
  latency.worst_ms = impl_->worst_ms;
  latency.mean_ms = latency.plays > 0 ? impl_->total_ms / latency.plays : 0.0;
  return latency;
}

}  // namespace kit
