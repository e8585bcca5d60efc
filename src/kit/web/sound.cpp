// Sounds through Web Audio. Every file is decoded by the shared kit's decoders (the desktop's own, so a
// sound holds exactly as many samples as there and its loop is just as seamless). A sound held whole
// becomes one Web Audio buffer, and the browser plays, loops, stops and pauses its voices. A longer sound
// is decoded while it plays: each voice has its own decoder, and the game hands the page a block at a
// time, scheduled back to back on the audio clock, about a second ahead of it. A voice left behind by the
// clock (the game stalled longer than that) goes on where the clock has got to, as a held sound does.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "decode/sound_decode.h"
#include "web/web_backend.h"

namespace kit::web {
namespace {

constexpr double kBlockSeconds = 0.25;
constexpr double kAheadSeconds = 1.0;  // A frame can stall for this long before a streamed voice runs dry.
constexpr double kRestartSeconds = 0.02;  // A voice that ran dry starts again this far ahead of the clock.

struct StreamVoice {
  std::unique_ptr<SoundStream> stream;
  bool playing = false;
  bool loop = false;
};

struct StreamedSound {
  SoundBytes file;
  int rate = 0;
  int channels = 0;
  std::vector<StreamVoice> voices;
};

std::map<int, StreamedSound> streamed;  // By the page's handle.
std::vector<std::int16_t> block;

// Decodes the voice's next block (a loop runs from the sound's end into its start again) and hands it to
// the page; a sound played once ends with its last block.
void FeedBlock(int handle, int slot, StreamedSound& sound, StreamVoice& voice) {
  const auto frames = static_cast<std::size_t>(sound.rate * kBlockSeconds);
  block.resize(frames * static_cast<std::size_t>(sound.channels));
  bool ended = false;
  const std::size_t done = ReadPlaying(*voice.stream, block.data(), frames, voice.loop, ended);
  voice.playing = !ended;
  web_stream_append(handle, slot, block.data(), static_cast<int>(done), ended ? 1 : 0);
}

// The voice ran dry `behind` seconds ago: the frames the clock has passed since (and the little more it
// passes before the next block is heard) are decoded and dropped, so the voice goes on where it would be
// had it never stopped. A sound played once may end among them.
void CatchUp(int handle, int slot, StreamedSound& sound, StreamVoice& voice, double behind) {
  const double frames = std::ceil((behind + kRestartSeconds) * sound.rate);
  const auto per_read = static_cast<std::size_t>(sound.rate * kBlockSeconds);
  block.resize(per_read * static_cast<std::size_t>(sound.channels));
  bool ended = false;
  for (double left = frames; left > 0 && !ended;) {
    const std::size_t want = std::min(per_read, static_cast<std::size_t>(left));
    left -= static_cast<double>(ReadPlaying(*voice.stream, block.data(), want, voice.loop, ended));
  }
  if (ended) {
    voice.playing = false;
    web_stream_append(handle, slot, block.data(), 0, 1);
    return;
  }
  web_stream_skip(handle, slot, frames);
}

void FeedVoice(int handle, int slot, StreamedSound& sound, StreamVoice& voice) {
  while (voice.playing) {
    if (!web_stream_sounding(handle, slot)) {
      voice.playing = false;  // Stopped or cut by the page.
      break;
    }
    const double ahead = web_stream_ahead(handle, slot);
    if (ahead < 0) {
      CatchUp(handle, slot, sound, voice, -ahead);
    } else if (ahead < kAheadSeconds) {
      FeedBlock(handle, slot, sound, voice);
    } else {
      break;
    }
  }
}

// Every sound the page cannot play is logged with why, and the game plays on without it.
int RefuseSound(const char* path, const char* why) {
  Log((std::string("sound not loaded: ") + (path != nullptr ? path : "(no name)") + " (" + why + ")").c_str());
  return -1;
}

}  // namespace

void FeedStreams() {
  for (auto& [handle, sound] : streamed)
    for (std::size_t slot = 0; slot < sound.voices.size(); ++slot)
      FeedVoice(handle, static_cast<int>(slot), sound, sound.voices[slot]);
}

}  // namespace kit::web

namespace kit {

int LoadSound(const char* path, int voices) {
  using namespace web;
  if (path == nullptr) return RefuseSound(path, "no file named");
  if (!web_audio_supported()) return RefuseSound(path, "audio unavailable: running silently");
  const char* why = nullptr;
  std::optional<LoadedSound> sound = LoadSoundFile(path, &why);
  if (!sound) return RefuseSound(path, why != nullptr ? why : "unreadable");
  const int count = SoundVoices(voices);
  if (sound->Streamed()) {
    const int handle = web_stream_create(sound->channels, sound->rate, count);
    if (handle < 0) return RefuseSound(path, "refused by Web Audio");
    StreamedSound& entry = streamed[handle];
    entry.file = sound->file;
    entry.rate = sound->rate;
    entry.channels = sound->channels;
    entry.voices.resize(static_cast<std::size_t>(count));
    Log((std::string("sound decoded while playing: ") + path).c_str());
    return handle;
  }
  const DecodedSound& held = sound->held;
  const int handle =
      web_sound_create(held.samples.data(), static_cast<int>(held.Frames()), held.channels, held.rate, count);
  if (handle < 0) return RefuseSound(path, "refused by Web Audio");
  return handle;
}

void PlaySound(int handle, PlayMode mode, bool /*fromStart: every play starts at the beginning*/) {
  using namespace web;
  if (handle <= 0) return;
  const auto found = streamed.find(handle);
  if (found == streamed.end()) {
    web_sound_play(handle, mode == PlayMode::Loop ? 1 : 0);
    return;
  }
  StreamedSound& sound = found->second;
  const int slot = web_stream_start(handle);
  if (slot < 0) return;
  StreamVoice& voice = sound.voices[static_cast<std::size_t>(slot)];
  if (!voice.stream || !voice.stream->Rewind()) voice.stream = OpenSoundStream(sound.file);
  voice.playing = voice.stream != nullptr;
  voice.loop = mode == PlayMode::Loop;
  FeedVoice(handle, slot, sound, voice);  // The first second at once: the play is heard now.
}

void StopSound(int handle) {
  using namespace web;
  if (handle <= 0) return;
  if (const auto found = streamed.find(handle); found != streamed.end())
    for (StreamVoice& voice : found->second.voices) voice.playing = false;
  web_sound_stop(handle);
}

}  // namespace kit
