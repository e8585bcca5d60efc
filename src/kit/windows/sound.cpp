// Sounds through the shared mixer, played by event-driven shared-mode WASAPI (wasapi.cpp), or by waveOut
// (here) where WASAPI cannot open. Short sounds are held decoded, the long music is decoded while it
// plays (LoadSoundFile chooses). With no output device the game runs silent: every LoadSound fails and
// nothing else changes.
//
// Each output's feeder runs at time-critical priority, so it never waits for the game thread (which
// would leave it at the game thread's priority for as long): they share no lock. The game thread hands
// plays to the mixer through its lock-free queue, prepared there (decoders opened or started again,
// converters made), and takes back and frees what the feeder has finished with once a frame (TendSound).
//
// Latency: a sound is heard after everything already queued on the device, so the feeder keeps the queue
// shallow (the shared depth, sound_output.h), refilled whenever the device wakes it. waveOut takes many
// 5 ms buffers, topped up whenever the device hands one back (its buffer-done event). While the game
// rests (inactive, minimised, a dialog open) the device is closed, what it had not yet played kept and
// queued first when the game goes on.
//
// Why WASAPI first: under Wine, waveOut queues again on top of the same kind of stream, so at the same
// depth a click was heard 9-17 ms later quiet (43 ms against 26-34 ms median) and 26-34 ms later on a
// busy machine, with the music holding no better.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asset_folder.h"
#include "decode/sound_decode.h"
#include "mixer.h"
#include "windows/sound_output.h"
#include "windows/win_backend.h"

namespace kit::win {
namespace {

constexpr std::size_t kFramesPerBuffer = 220;  // 5.0 ms at 44.1 kHz.
constexpr int kMostQueuedBuffers = 20;
// More buffers than are kept queued: a buffer the device has finished but not yet reported done still
// leaves the feeder one to fill.
constexpr int kBuffers = kMostQueuedBuffers + 2;
// The feeder wakes only for the device's buffer-done event (coalesced events are fine: it counts every
// finished buffer). Only after the device refused a buffer does it look again this soon.
constexpr DWORD kRetryAfterRefusalMs = 5;

struct Output {
  HWAVEOUT device = nullptr;     // Closed while the game rests.
  HANDLE buffer_done = nullptr;  // Signalled by the device whenever a buffer finished playing.
  HANDLE parked = nullptr;       // Signalled by the feeder once it waits without touching the device.
  HANDLE thread = nullptr;
  volatile LONG stopping = 0;
  volatile LONG resting = 0;  // Set by the game thread; the feeder then parks.
  explicit Output(Mixer& m) : mixer(m) {}
  Mixer& mixer;
  std::int16_t samples[kBuffers][kFramesPerBuffer * Mixer::kChannels] = {};
  WAVEHDR headers[kBuffers] = {};
  std::uint64_t first_frame[kBuffers] = {};  // Where each queued buffer starts in what was written.
  std::uint64_t frames_written = 0;          // Since the device was opened.
  // What the device has played, from its position since it was opened.
  std::int64_t handed = 0;  // Frames handed to every device opened so far, less those carried over a rest.
  std::int64_t position = 0;
  DWORD last_position = 0;
  OutputDepth depth{kOutputDepth};  // Feeder thread only, and the game thread while the feeder is parked.
  // What was queued but not yet played when the game went to rest, queued first when it goes on.
  std::vector<std::int16_t> carried;
};

// The mixer lives while either output is open; `output` is the waveOut one, `on_wasapi` says WASAPI
// plays instead.
std::unique_ptr<Mixer> mixer;
std::unique_ptr<Output> output;
bool on_wasapi = false;

// Hands one buffer to the device; false when it was refused (the buffer stays free).
bool Queue(Output& out, int index) {
  WAVEHDR& header = out.headers[index];
  header.dwFlags &= ~DWORD(WHDR_DONE);
  if (waveOutWrite(out.device, &header, sizeof header) != MMSYSERR_NOERROR) {
    header.dwFlags |= WHDR_DONE;
    return false;
  }
  out.first_frame[index] = out.frames_written;
  out.frames_written += kFramesPerBuffer;
  out.handed += kFramesPerBuffer;
  out.depth.Handed(kFramesPerBuffer);
  return true;
}

// Frames the open device has played since it was opened, from its sample position (which wraps at 2^32);
// false when it cannot tell.
bool DevicePosition(Output& out) {
  MMTIME position{};
  position.wType = TIME_SAMPLES;
  if (waveOutGetPosition(out.device, &position, sizeof position) != MMSYSERR_NOERROR ||
      position.wType != TIME_SAMPLES)
    return false;
  out.position += DWORD(position.u.sample - out.last_position);
  out.last_position = position.u.sample;
  return true;
}

// Tells the depth what the device has played and queues buffers until what it holds unplayed reaches
// the depth wanted. The mixer learns, for each buffer, when it is handed over and how many frames the
// device still holds ahead of it, which is how long a sound started in it waits to be heard. False when
// the device refused a buffer.
bool TopUp(Output& out) {
  const std::int64_t now = MonotonicMicros();
  // What the device still holds: by its position, and by the buffers it has not handed back. Under
  // some systems the position counts what it has passed on to a mixer of its own, which plays it
  // later: then only the buffers tell how long a sound started now waits, and they bound the queue.
  std::int64_t held = 0;
  for (const WAVEHDR& header : out.headers) held += (header.dwFlags & WHDR_DONE) ? 0 : kFramesPerBuffer;
  const std::int64_t ahead =
      DevicePosition(out) ? std::max<std::int64_t>(0, std::int64_t(out.frames_written) - out.position) : held;
  out.depth.Played(out.handed - ahead, now);
  std::int64_t wanted = std::min(out.depth.FramesWanted(), out.depth.TargetFrames() - held);
  std::int64_t queued = std::max(ahead, held);
  for (int i = 0; i < kBuffers && wanted > 0; ++i) {
    if (!(out.headers[i].dwFlags & WHDR_DONE)) continue;
    out.mixer.Mix(out.samples[i], kFramesPerBuffer, now, std::size_t(queued));
    if (!Queue(out, i)) return false;
    queued += kFramesPerBuffer;
    wanted -= kFramesPerBuffer;
  }
  return true;
}

DWORD WINAPI Feed(void* parameter) {
  Output& out = *static_cast<Output*>(parameter);
  while (!InterlockedCompareExchange(&out.stopping, 0, 0)) {
    if (InterlockedCompareExchange(&out.resting, 0, 0)) {
      // The game thread closes and opens the device meanwhile; nothing wakes this thread but it.
      SetEvent(out.parked);
      WaitForSingleObject(out.buffer_done, INFINITE);
      continue;
    }
    const bool refused = !TopUp(out);
    // Woken by the device only: each finished buffer, or shortly after a refusal.
    WaitForSingleObject(out.buffer_done, refused ? kRetryAfterRefusalMs : INFINITE);
  }
  return 0;
}

bool OpenDevice(Output& out) {
  WAVEFORMATEX format = MixerFormat();
  if (waveOutOpen(&out.device, WAVE_MAPPER, &format, DWORD_PTR(out.buffer_done), 0, CALLBACK_EVENT) !=
      MMSYSERR_NOERROR) {
    out.device = nullptr;
    return false;
  }
  for (int i = 0; i < kBuffers; ++i) {
    WAVEHDR& header = out.headers[i];
    header = WAVEHDR{};
    header.lpData = reinterpret_cast<LPSTR>(out.samples[i]);
    header.dwBufferLength = DWORD(sizeof out.samples[i]);
    waveOutPrepareHeader(out.device, &header, sizeof header);
    header.dwFlags |= WHDR_DONE;  // Free for the feeder to fill.
  }
  out.frames_written = 0;
  out.position = 0;
  out.last_position = 0;
  return true;
}

// Keeps what the device was given but has not played (when `carry`), then closes it.
void CloseDevice(Output& out, bool carry) {
  if (out.device == nullptr) return;
  waveOutPause(out.device);
  out.carried.clear();
  if (carry && DevicePosition(out)) {
    // Oldest first; each buffer from the first frame not yet played.
    std::vector<int> queued;
    for (int i = 0; i < kBuffers; ++i)
      if (!(out.headers[i].dwFlags & WHDR_DONE)) queued.push_back(i);
    std::sort(queued.begin(), queued.end(), [&](int x, int y) { return out.first_frame[x] < out.first_frame[y]; });
    const std::uint64_t played = std::uint64_t(out.position);
    for (int i : queued) {
      const std::uint64_t end = out.first_frame[i] + kFramesPerBuffer;
      if (end <= played) continue;
      const std::size_t skip = played > out.first_frame[i] ? std::size_t(played - out.first_frame[i]) : 0;
      out.carried.insert(out.carried.end(), out.samples[i] + skip * Mixer::kChannels,
                         out.samples[i] + kFramesPerBuffer * Mixer::kChannels);
    }
    // Handed again when the game goes on.
    out.handed -= std::int64_t(out.carried.size() / Mixer::kChannels);
  }
  out.depth.Rest(MonotonicMicros());
  waveOutReset(out.device);  // Hands back every queued buffer.
  for (WAVEHDR& header : out.headers) waveOutUnprepareHeader(out.device, &header, sizeof header);
  waveOutClose(out.device);
  out.device = nullptr;
}

// Queues what was carried over a rest, whole buffers of it, the last one completed by the mixer.
void QueueCarried(Output& out) {
  std::size_t at = 0;
  const std::size_t frames = out.carried.size() / Mixer::kChannels;
  for (int i = 0; i < kBuffers && at < frames; ++i) {
    const std::size_t take = std::min(kFramesPerBuffer, frames - at);
    std::copy_n(out.carried.data() + at * Mixer::kChannels, take * Mixer::kChannels, out.samples[i]);
    if (take < kFramesPerBuffer)
      out.mixer.Mix(out.samples[i] + take * Mixer::kChannels, kFramesPerBuffer - take, MonotonicMicros(),
                    frames);
    if (!Queue(out, i)) break;
    at += take;
  }
  out.carried.clear();
}


// waveOut; false (and nothing open) when it cannot open.
bool OpenWaveOut(Mixer& mix) {
  if (waveOutGetNumDevs() == 0) return false;
  auto out = std::make_unique<Output>(mix);
  out->buffer_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  out->parked = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (out->buffer_done == nullptr || out->parked == nullptr || !OpenDevice(*out)) {
    if (out->buffer_done != nullptr) CloseHandle(out->buffer_done);
    if (out->parked != nullptr) CloseHandle(out->parked);
    return false;
  }
  out->thread = CreateThread(nullptr, 0, Feed, out.get(), CREATE_SUSPENDED, nullptr);
  if (out->thread == nullptr) {
    CloseDevice(*out, false);
    CloseHandle(out->buffer_done);
    CloseHandle(out->parked);
    return false;
  }
  Log(RaiseFeeder(out->thread).c_str());
  output = std::move(out);
  ResumeThread(output->thread);
  return true;
}

OutputFigures CloseWaveOut() {
  OutputFigures figures;
  if (!output) return figures;
  Output& out = *output;
  InterlockedExchange(&out.stopping, 1);
  SetEvent(out.buffer_done);
  WaitForSingleObject(out.thread, INFINITE);
  CloseHandle(out.thread);
  CloseDevice(out, false);
  CloseHandle(out.buffer_done);
  CloseHandle(out.parked);
  figures.underruns = out.depth.Underruns();
  figures.silence_ms = out.depth.StarvedMs();
  figures.queued_ms = 1000.0 * double(out.depth.TargetFrames()) / Mixer::kRate;
  output.reset();
  return figures;
}

// Resting: the device is closed, keeping what it had queued but not played, so nothing is mixed (not
// even silence) and neither the feeder nor the system's audio threads wake until the game goes on (a
// paused but open device still ticks under some systems); the sound then starts again where it stopped.
// The feeder parks first: it never waits for the game thread.
void RestWaveOut() {
  if (!output || output->resting) return;
  Output& out = *output;
  InterlockedExchange(&out.resting, 1);
  SetEvent(out.buffer_done);
  WaitForSingleObject(out.parked, INFINITE);
  CloseDevice(out, true);
}

void GoOnWaveOut() {
  if (!output || !output->resting) return;
  Output& out = *output;
  if (!OpenDevice(out)) {
    Log("audio device lost during the rest: running silently");  // The feeder stays parked.
    return;
  }
  QueueCarried(out);
  InterlockedExchange(&out.resting, 0);
  SetEvent(out.buffer_done);  // Top up at once.
}

}  // namespace

// WASAPI first, waveOut where it cannot open (NETAPORON_SOUND_OUTPUT=waveout or wasapi picks one alone,
// for measuring them against each other).
void OpenAudio() {
  char chosen[16] = {};
  GetEnvironmentVariableA("NETAPORON_SOUND_OUTPUT", chosen, sizeof chosen);
  const std::string only = chosen;
  auto mix = std::make_unique<Mixer>(MixerParts{[](const std::string& line) { Log(line.c_str()); }});
  std::string why = "not tried";
  if (only != "waveout" && OpenWasapi(*mix, &why)) {
    on_wasapi = true;
    mixer = std::move(mix);
    Log("audio open: WASAPI (shared, event-driven), 25 ms queued");
    return;
  }
  if (only != "waveout") Log(("WASAPI unavailable: " + why).c_str());
  if (only != "wasapi" && OpenWaveOut(*mix)) {
    mixer = std::move(mix);
    Log("audio open: waveOut, 5 ms buffers, 25 ms queued");
    return;
  }
  Log("audio device unavailable: running silently");
}

void CloseAudio() {
  if (!mixer) return;
  const OutputFigures figures = on_wasapi ? CloseWasapi() : CloseWaveOut();
  on_wasapi = false;
  // How long plays waited to be heard (PlaySound to the first sample handed to the device, behind what
  // it held), and how often the device played silence, for the player's bug reports and the benchmark.
  const Mixer::Latency latency = mixer->PlayLatency();
  char line[192];
  snprintf(line, sizeof line,
           "sound latency: worst %.1f ms, mean %.1f ms over %d plays; %d underruns (%.0f ms of silence), "
           "%.0f ms queued at the end",
           latency.worst_ms, latency.mean_ms, latency.plays, figures.underruns, figures.silence_ms,
           figures.queued_ms);
  Log(line);
  mixer.reset();
}

void PauseAllVoices() {
  if (on_wasapi) RestWasapi();
  else RestWaveOut();
}

void ResumeAllVoices() {
  if (on_wasapi) GoOnWasapi();
  else GoOnWaveOut();
}

void TendSound() {
  if (mixer) mixer->Tend();
}

}  // namespace kit::win

namespace kit {

int LoadSound(const char* path, int voices) {
  using namespace win;
  if (path == nullptr) return -1;
  const std::string file = AssetPath(path);
  if (!mixer) {
    LogSoundWithoutOutput(file);
    return -1;
  }
  const char* why = nullptr;
  std::optional<LoadedSound> sound = LoadSoundFile(file.c_str(), &why);
  if (!sound) {
    LogAssetNotLoaded(file, why);
    return -1;
  }
  const int handle = mixer->AddSound(std::move(*sound), voices < 1 ? 1 : voices, &why);
  if (handle < 0) {
    LogAssetNotLoaded(file, why != nullptr ? why : "refused by the mixer");
    return -1;
  }
  mixer->NameSound(handle, file);
  return handle;
}

void PlaySound(int handle, PlayMode mode, bool /*fromStart*/) {
  using namespace win;
  // Every play starts its voice at the beginning.
  if (!mixer) return;
  mixer->Play(handle, mode == PlayMode::Loop, MonotonicMicros());
}

void StopSound(int handle) {
  using namespace win;
  if (!mixer) return;
  mixer->Stop(handle);
}

}  // namespace kit
