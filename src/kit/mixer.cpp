// Each play pulls its sound's frames at the sound's own rate (from memory, or from a decoder for a
// streamed sound), running on into the first frames again for a loop. A sound at the output rate is
// copied as it is; any other goes through the play's own converter (resampler.h), fed by a callback, so
// a loop's seam passes through the converter like any other frame and its filter never restarts.
//
// A play (Source) belongs to one thread at a time. The game thread prepares it — decoder at the first
// frame, for a looping streamed sound the next pass's decoder too, converter restarted — and hands it
// over with a Start command; the audio thread plays it and hands it back when it ends, is cut or is
// stopped; the game thread keeps it to prepare the voice's next play, so a voice's decoder and converter
// are made once and started again from then on. A looping streamed sound's pass that has given its last
// frame is handed back as well, and the game thread starts it again and hands it over as the next pass.
#include "mixer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "audio_handoff.h"

namespace kit {
namespace {

constexpr std::size_t kStep = 512;  // Frames mixed or pulled at a time.

}  // namespace

struct Mixer::Impl {
  struct Sound;
  struct Voice;

  // What the audio side hands back: a finished play, or a streamed sound's spent pass.
  struct HandedBack {
    explicit HandedBack(bool pass) : is_pass(pass) {}
    virtual ~HandedBack() = default;
    const bool is_pass;
    HandedBack* next_handed_back = nullptr;
  };

  // One pass through a streamed sound's decoder, from its first frame to its last.
  struct Pass final : HandedBack {
    Pass() : HandedBack(true) {}
    std::unique_ptr<SoundStream> stream;
    Voice* voice = nullptr;
    std::uint64_t play = 0;  // The play (Source::serial) it was prepared for.
  };

  // Why a play ended, for the log when it ended early.
  enum class Ending { Played, Cut, Stopped, ResamplerFailed, NextPassLate };

  struct Source final : HandedBack {
    Source(Impl& owner, Voice& voice) : HandedBack(false), mixer(&owner), voice(&voice), sound(voice.sound) {}

    Impl* const mixer;
    Voice* const voice;
    const Sound* const sound;
    // Set by the game thread before each handover, never by the audio thread.
    std::uint64_t serial = 0;  // Counts plays over the whole mixer.
    bool loop = false;
    bool next_pass_refused = false;  // Game thread only: its decoder would not start again, already logged.
    // Set by the game thread before the handover, the audio thread's alone until it hands the play back.
    bool ended = false;    // The source has given its last frame (a converter may still hold some).
    bool unheard = false;  // Not yet in any Mix: its latency is still to be recorded.
    std::int64_t play_us = 0;
    std::size_t position = 0;  // Held: the next frame at the sound's rate.
    Ending ending = Ending::Played;
    const char* error = nullptr;        // The resampler's, when it failed.
    std::unique_ptr<Pass> pass;         // Streamed: the pass playing...
    std::unique_ptr<Pass> next_pass;    // ...and, looped, the next one, at its first frame.
    std::unique_ptr<Resampler> resampler;  // Other rates than the output's.
    std::vector<std::int16_t> pulled;   // The converter's input, as pulled...
    std::vector<float> feed;            // ...and as it takes it, kept until it has used it up.
    std::atomic<bool> finished{false};  // Set by the audio side as it hands the play back.
  };

  struct Voice {
    Sound* sound = nullptr;
    // Game thread.
    Source* playing = nullptr;     // The play last handed over, until it is stopped or comes back.
    std::unique_ptr<Source> spare; // The last play that came back, to prepare the next one from.
    // Audio thread.
    Source* now = nullptr;
    bool listed = false;           // On the audio side's list of voices to mix.
    Voice* next_listed = nullptr;
  };

  struct Sound {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // Held: interleaved at its own rate.
    StreamOpener open;                  // Streamed: opens a decoder on the sound.
    std::string name;
    std::vector<std::unique_ptr<Voice>> voices;  // Fixed once added: the audio side reads it.
    std::size_t next_voice = 0;
    std::size_t Frames() const { return samples.size() / std::size_t(channels); }
  };

  struct Command {
    enum class Kind { Start, NextPass, Stop, StopAll };
    Kind kind = Kind::Start;
    Voice* voice = nullptr;    // Start, NextPass.
    Source* source = nullptr;  // Start: the play, handed over.
    Pass* pass = nullptr;      // NextPass: handed over, for the voice's play numbered `play`.
    std::uint64_t play = 0;
    Sound* sound = nullptr;    // Stop.
  };

  explicit Impl(MixerParts p) : parts(std::move(p)) {}
  ~Impl();

  // Game thread.
  MixerParts parts;
  std::vector<std::unique_ptr<Sound>> sounds;
  std::uint64_t plays_prepared = 0;
  std::vector<Pass*> passes_waiting;  // Next passes the command ring had no room for yet.
  bool paused_asked = false;

  // Between the two.
  CommandRing<Command, kCommands> commands;
  HandBackStack<HandedBack> handed_back;
  std::atomic<bool> paused{false};

  // Audio thread.
  Voice* listed = nullptr;
  std::array<std::int32_t, kStep * kChannels> sum{};
  std::array<std::int16_t, kStep * kChannels> scratch{};
  std::array<float, kStep * kChannels> converted{};
  int plays_heard = 0;
  double worst_ms = 0.0, total_ms = 0.0;

  void Log(const std::string& line) const {
    if (parts.log) parts.log(line);
  }
  Sound* Find(int handle) const {
    return handle >= 0 && std::size_t(handle) < sounds.size() ? sounds[std::size_t(handle)].get() : nullptr;
  }
  int Add(std::unique_ptr<Sound> sound, int voices, const char** why, std::unique_ptr<SoundStream> first);
  bool MakeResampler(Source& source, std::string* why);
  bool ReadyPass(Source& source, std::unique_ptr<Pass>& pass);
  std::unique_ptr<Source> Ready(Voice& voice, bool loop, std::string* why);
  void TakeBack(std::unique_ptr<Source> source);
  void TakeBack(std::unique_ptr<Pass> pass);
  void HandOverNextPass(Pass* pass);

  void TakeCommands();
  void Finish(Voice& voice, Ending ending);
  bool MixSource(Source& source, std::size_t frames);
  std::size_t Pull(Source& source, std::int16_t* out, std::size_t frames);
  static long Feed(void* data, float** out);
};

// Runs once no Mix runs any more: whatever either side held is freed here.
Mixer::Impl::~Impl() {
  Command command;
  while (commands.Pop(command)) {
    delete command.source;
    delete command.pass;
  }
  for (HandedBack* node = handed_back.TakeAll(); node != nullptr;) {
    HandedBack* next = node->next_handed_back;
    delete node;
    node = next;
  }
  for (Pass* pass : passes_waiting) delete pass;
  for (auto& sound : sounds)
    for (auto& voice : sound->voices) delete voice->now;
}

// ---- Game thread: preparing plays and taking them back.

bool Mixer::Impl::MakeResampler(Source& source, std::string* why) {
  const int channels = source.sound->channels;
  const char* reason = nullptr;
  source.resampler = parts.make_resampler ? parts.make_resampler(channels, Feed, &source, &reason) : nullptr;
  if (!source.resampler) {
    if (why != nullptr) *why = std::string("no resampler: ") + (reason != nullptr ? reason : "none was made");
    return false;
  }
  source.pulled.resize(kStep * std::size_t(channels));
  source.feed.resize(kStep * std::size_t(channels));
  return true;
}

// The pass at its first frame: the decoder it has, started again, else a new one.
bool Mixer::Impl::ReadyPass(Source& source, std::unique_ptr<Pass>& pass) {
  if (pass && pass->stream && pass->stream->Rewind()) return true;
  const Sound& sound = *source.sound;
  std::unique_ptr<SoundStream> stream = sound.open();
  if (!stream || stream->Rate() != sound.rate || stream->Channels() != sound.channels) {
    pass.reset();
    return false;
  }
  if (!pass) {
    pass = std::make_unique<Pass>();
    pass->voice = source.voice;
  }
  pass->stream = std::move(stream);
  return true;
}

// The voice's next play, ready to hand over; nothing when it cannot be, and then `why` says why.
std::unique_ptr<Mixer::Impl::Source> Mixer::Impl::Ready(Voice& voice, bool loop, std::string* why) {
  std::unique_ptr<Source> source = voice.spare ? std::move(voice.spare) : std::make_unique<Source>(*this, voice);
  const Sound& sound = *voice.sound;
  auto refuse = [&](const char* reason) {
    if (reason != nullptr) *why = reason;
    voice.spare = std::move(source);  // Kept: what it holds may serve the next play.
    return nullptr;
  };
  if (sound.open) {
    if (!ReadyPass(*source, source->pass)) return refuse("its decoder would not start");
    if (loop && !ReadyPass(*source, source->next_pass)) return refuse("its decoder for the loop's next pass would not start");
  }
  if (sound.rate != kRate) {
    // A converter that cannot restart is replaced by a new one.
    if (source->resampler && !source->resampler->Restart()) source->resampler.reset();
    if (!source->resampler && !MakeResampler(*source, why)) return refuse(nullptr);
  }
  source->serial = ++plays_prepared;
  source->loop = loop;
  source->next_pass_refused = false;
  source->ended = false;
  source->unheard = true;
  source->position = 0;
  source->ending = Ending::Played;
  source->error = nullptr;
  source->finished.store(false, std::memory_order_relaxed);
  for (Pass* pass : {source->pass.get(), source->next_pass.get()})
    if (pass != nullptr) pass->play = source->serial;
  return source;
}

void Mixer::Impl::TakeBack(std::unique_ptr<Source> source) {
  Voice& voice = *source->voice;
  if (voice.playing == source.get()) voice.playing = nullptr;
  if (source->ending == Ending::ResamplerFailed)
    Log("sound stopped: " + voice.sound->name + " (its resampler failed: " + source->error + ")");
  if (source->ending == Ending::NextPassLate && !source->next_pass_refused)
    Log("sound stopped: " + voice.sound->name + " (its loop's next pass was not ready when the last one ended)");
  if (!voice.spare) voice.spare = std::move(source);
}

// A looping streamed sound's spent pass: started again and handed over as the next, while its play goes
// on; freed otherwise.
void Mixer::Impl::TakeBack(std::unique_ptr<Pass> pass) {
  const Voice& voice = *pass->voice;
  Source* playing = voice.playing;
  if (playing == nullptr || playing->serial != pass->play || !playing->loop) return;
  if (!ReadyPass(*playing, pass)) {
    Log("sound stops after this pass: " + voice.sound->name + " (its decoder would not start again)");
    playing->next_pass_refused = true;
    return;
  }
  pass->play = playing->serial;
  HandOverNextPass(pass.release());
}

void Mixer::Impl::HandOverNextPass(Pass* pass) {
  Command command;
  command.kind = Command::Kind::NextPass;
  command.voice = pass->voice;
  command.pass = pass;
  command.play = pass->play;
  if (!commands.Push(command)) passes_waiting.push_back(pass);  // Tried again at the next Tend.
}

// ---- Audio thread: taking commands, mixing, handing back.

void Mixer::Impl::Finish(Voice& voice, Ending ending) {
  Source* source = voice.now;
  voice.now = nullptr;
  if (source->ending == Ending::Played) source->ending = ending;
  source->finished.store(true, std::memory_order_release);
  handed_back.Push(source);
}

void Mixer::Impl::TakeCommands() {
  Command command;
  while (commands.Pop(command)) {
    switch (command.kind) {
      case Command::Kind::Start: {
        Voice& voice = *command.voice;
        if (voice.now != nullptr) Finish(voice, Ending::Cut);
        voice.now = command.source;
        if (!voice.listed) {
          voice.listed = true;
          voice.next_listed = listed;
          listed = &voice;
        }
        break;
      }
      case Command::Kind::NextPass: {
        Source* now = command.voice->now;
        if (now != nullptr && now->serial == command.play && !now->ended && !now->next_pass) {
          now->next_pass.reset(command.pass);
        } else {
          handed_back.Push(command.pass);  // That play is over: the game thread frees the pass.
        }
        break;
      }
      case Command::Kind::Stop:
        for (auto& voice : command.sound->voices)
          if (voice->now != nullptr) Finish(*voice, Ending::Stopped);
        break;
      case Command::Kind::StopAll:
        for (Voice* voice = listed; voice != nullptr; voice = voice->next_listed)
          if (voice->now != nullptr) Finish(*voice, Ending::Stopped);
        break;
    }
  }
}

// Up to `frames` of the play's frames at its sound's rate and channel count; fewer once it has ended
// (a loop never ends, unless its next pass was not ready or gives nothing).
std::size_t Mixer::Impl::Pull(Source& source, std::int16_t* out, std::size_t frames) {
  const Sound& sound = *source.sound;
  const std::size_t channels = std::size_t(sound.channels);
  std::size_t done = 0;
  if (source.pass) {
    bool fresh = false;  // A pass just begun that gives nothing leaves nothing to loop.
    while (done < frames && !source.ended) {
      const std::size_t got = source.pass->stream->Read(out + done * channels, frames - done);
      done += got;
      if (done == frames) break;
      if (!source.loop || (fresh && got == 0)) {
        source.ended = true;
      } else if (!source.next_pass) {
        source.ended = true;
        source.ending = Ending::NextPassLate;
      } else {
        // On with the next pass, its first frame right after this one's last; this one goes back.
        handed_back.Push(source.pass.release());
        source.pass = std::move(source.next_pass);
        fresh = true;
      }
    }
    return done;
  }
  while (done < frames && !source.ended) {
    const std::size_t length = sound.Frames();
    const std::size_t run = std::min(frames - done, length - source.position);
    std::memcpy(out + done * channels, sound.samples.data() + source.position * channels,
                run * channels * sizeof(std::int16_t));
    done += run;
    source.position += run;
    if (source.position == length) {
      source.position = 0;  // A loop goes on with its first frame right after its last.
      source.ended = !source.loop;
    }
  }
  return done;
}

// The converter's callback: the play's next frames as floats.
long Mixer::Impl::Feed(void* data, float** out) {
  Source& source = *static_cast<Source*>(data);
  const std::size_t got = source.ended ? 0 : source.mixer->Pull(source, source.pulled.data(), kStep);
  const std::size_t count = got * std::size_t(source.sound->channels);
  for (std::size_t i = 0; i < count; ++i) source.feed[i] = float(source.pulled[i]) * (1.0f / 32768.0f);
  *out = source.feed.data();
  return long(got);
}

// Adds `frames` (at most kStep) of the play to the sum; false once it is over.
bool Mixer::Impl::MixSource(Source& source, std::size_t frames) {
  const bool mono = source.sound->channels == 1;
  const double ratio = double(kRate) / source.sound->rate;
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t want = frames - done;
    std::int32_t* to = sum.data() + done * kChannels;
    if (!source.resampler) {
      const std::size_t got = Pull(source, scratch.data(), want);
      for (std::size_t i = 0; i < got; ++i) {
        to[2 * i] += scratch[mono ? i : 2 * i];
        to[2 * i + 1] += scratch[mono ? i : 2 * i + 1];
      }
      done += got;
      if (source.ended) return false;
    } else {
      const long made = source.resampler->Read(ratio, long(want), converted.data());
      if (made < 0) {
        source.ending = Ending::ResamplerFailed;
        source.error = source.resampler->Error();
        return false;
      }
      const std::size_t got = std::size_t(made);
      for (std::size_t i = 0; i < got; ++i) {
        const std::int32_t left = std::int32_t(std::lrint(converted[mono ? i : 2 * i] * 32768.0f));
        to[2 * i] += left;
        to[2 * i + 1] += mono ? left : std::int32_t(std::lrint(converted[2 * i + 1] * 32768.0f));
      }
      done += got;
      // Fewer frames than asked only once the converter has given out the last of the sound.
      if (got < want) return false;
    }
  }
  return true;
}

// ---- The public face.

Mixer::Mixer() : Mixer(MixerParts{}) {}
Mixer::Mixer(MixerParts parts) : impl_(std::make_unique<Impl>(std::move(parts))) {}
Mixer::~Mixer() = default;

int Mixer::Impl::Add(std::unique_ptr<Sound> sound, int voices, const char** why, std::unique_ptr<SoundStream> first) {
  auto refuse = [why](const char* reason) {
    if (why != nullptr) *why = reason;
    return -1;
  };
  if (voices <= 0) return refuse("no voices");
  if (sound->channels != 1 && sound->channels != 2) return refuse("unsupported channel count");
  if (sound->rate <= 0 || !IsResampleRatioValid(double(kRate) / sound->rate)) return refuse("unsupported sample rate");
  if (!sound->open && sound->samples.size() < std::size_t(sound->channels)) return refuse("no samples");
  sound->samples.resize(sound->Frames() * std::size_t(sound->channels));  // Whole frames only.
  for (int i = 0; i < voices; ++i) {
    sound->voices.push_back(std::make_unique<Voice>());
    sound->voices.back()->sound = sound.get();
  }
  // The first voice's first play is prepared now, so a sound that cannot have a converter is refused
  // here; a converter holds some hundreds of kilobytes, so the other voices' wait for their first play.
  Voice& first_voice = *sound->voices[0];
  first_voice.spare = std::make_unique<Source>(*this, first_voice);
  if (first) {
    first_voice.spare->pass = std::make_unique<Pass>();
    first_voice.spare->pass->voice = &first_voice;
    first_voice.spare->pass->stream = std::move(first);
  }
  if (sound->rate != kRate && !MakeResampler(*first_voice.spare, nullptr)) return refuse("no resampler");
  sound->name = "sound " + std::to_string(sounds.size());
  sounds.push_back(std::move(sound));
  return int(sounds.size() - 1);
}

int Mixer::AddSound(int rate, int channels, const std::int16_t* samples, std::size_t sample_count, int voices,
                    const char** why) {
  auto sound = std::make_unique<Impl::Sound>();
  sound->rate = rate;
  sound->channels = channels;
  if (samples != nullptr && channels > 0) sound->samples.assign(samples, samples + sample_count);
  return impl_->Add(std::move(sound), voices, why, nullptr);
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
  return impl_->Add(std::move(sound), voices, why, nullptr);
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
  return impl_->Add(std::move(sound), voices, why, std::move(first));
}

void Mixer::NameSound(int handle, std::string name) {
  if (Impl::Sound* sound = impl_->Find(handle)) sound->name = std::move(name);
}

bool Mixer::Play(int handle, bool loop, std::int64_t now_us) {
  Tend();
  Impl& m = *impl_;
  Impl::Sound* sound = m.Find(handle);
  if (sound == nullptr) {
    if (handle != -1) m.Log("sound not played: there is no sound " + std::to_string(handle));
    return false;
  }
  Impl::Voice& voice = *sound->voices[sound->next_voice];
  std::string why;
  std::unique_ptr<Impl::Source> source = m.Ready(voice, loop, &why);
  if (!source) {
    m.Log("sound not played: " + sound->name + " (" + why + ")");
    return false;
  }
  source->play_us = now_us;
  Impl::Command start;
  start.voice = &voice;
  start.source = source.get();
  if (!m.commands.Push(start)) {
    voice.spare = std::move(source);
    m.Log("sound not played: " + sound->name + " (the audio output has not taken the last " +
          std::to_string(kCommands) + " commands)");
    return false;
  }
  voice.playing = source.release();
  sound->next_voice = (sound->next_voice + 1) % sound->voices.size();
  return true;
}

void Mixer::Stop(int handle) {
  Impl& m = *impl_;
  Impl::Sound* sound = m.Find(handle);
  if (sound == nullptr) return;
  Impl::Command stop;
  stop.kind = Impl::Command::Kind::Stop;
  stop.sound = sound;
  if (!m.commands.Push(stop)) {
    m.Log("sound not stopped: " + sound->name + " (the audio output has not taken the last " +
          std::to_string(kCommands) + " commands)");
    return;
  }
  for (auto& voice : sound->voices) voice->playing = nullptr;
}

void Mixer::StopAll() {
  Impl& m = *impl_;
  Impl::Command stop;
  stop.kind = Impl::Command::Kind::StopAll;
  if (!m.commands.Push(stop)) {
    m.Log("sounds not stopped (the audio output has not taken the last " + std::to_string(kCommands) + " commands)");
    return;
  }
  for (auto& sound : m.sounds)
    for (auto& voice : sound->voices) voice->playing = nullptr;
}

void Mixer::SetPaused(bool paused) {
  impl_->paused_asked = paused;
  impl_->paused.store(paused, std::memory_order_release);
}

bool Mixer::Paused() const { return impl_->paused_asked; }

void Mixer::Tend() {
  Impl& m = *impl_;
  for (Impl::HandedBack* node = m.handed_back.TakeAll(); node != nullptr;) {
    Impl::HandedBack* next = node->next_handed_back;
    if (node->is_pass) {
      m.TakeBack(std::unique_ptr<Impl::Pass>(static_cast<Impl::Pass*>(node)));
    } else {
      m.TakeBack(std::unique_ptr<Impl::Source>(static_cast<Impl::Source*>(node)));
    }
    node = next;
  }
  std::vector<Impl::Pass*> waiting;
  waiting.swap(m.passes_waiting);
  for (Impl::Pass* pass : waiting) m.HandOverNextPass(pass);
}

void Mixer::Mix(std::int16_t* out, std::size_t frames, std::int64_t now_us, std::size_t queued_frames) {
  Impl& m = *impl_;
  m.TakeCommands();
  const std::size_t samples = frames * kChannels;
  if (m.paused.load(std::memory_order_acquire) || frames == 0) {
    std::fill(out, out + samples, std::int16_t{0});
    return;
  }
  // Every play starts at the start of this buffer, so it is heard once the frames queued before it are.
  const double wait_ms = double(now_us) / 1000.0 + double(queued_frames) * 1000.0 / kRate;
  for (Impl::Voice* voice = m.listed; voice != nullptr; voice = voice->next_listed) {
    Impl::Source* source = voice->now;
    if (source == nullptr || !source->unheard) continue;
    const double ms = wait_ms - double(source->play_us) / 1000.0;
    ++m.plays_heard;
    m.total_ms += ms;
    m.worst_ms = std::max(m.worst_ms, ms);
    source->unheard = false;
  }
  for (std::size_t at = 0; at < frames; at += kStep) {
    const std::size_t step = std::min(kStep, frames - at);
    std::fill(m.sum.begin(), m.sum.begin() + std::ptrdiff_t(step * kChannels), 0);
    for (Impl::Voice* voice = m.listed; voice != nullptr; voice = voice->next_listed)
      if (voice->now != nullptr && !m.MixSource(*voice->now, step)) m.Finish(*voice, Impl::Ending::Played);
    for (std::size_t k = 0; k < step * kChannels; ++k)
      out[at * kChannels + k] = std::int16_t(std::clamp<std::int32_t>(m.sum[k], -32768, 32767));
  }
  // Voices with nothing left to play leave the list until their next play.
  for (Impl::Voice** link = &m.listed; *link != nullptr;) {
    Impl::Voice* voice = *link;
    if (voice->now != nullptr) {
      link = &voice->next_listed;
      continue;
    }
    *link = voice->next_listed;
    voice->listed = false;
    voice->next_listed = nullptr;
  }
}

std::size_t Mixer::SoundFrames(int handle) const {
  const Impl::Sound* sound = impl_->Find(handle);
  return sound != nullptr && !sound->open ? sound->Frames() : 0;
}

int Mixer::PlayingVoices() const {
  int playing = 0;
  for (const auto& sound : impl_->sounds)
    for (const auto& voice : sound->voices)
      playing += voice->playing != nullptr && !voice->playing->finished.load(std::memory_order_acquire) ? 1 : 0;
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
