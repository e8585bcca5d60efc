// Sounds through waveOut, fed by the shared mixer from a feeder thread. Short sounds are held decoded,
// the long music is decoded while it plays (LoadSoundFile chooses). With no output device the game runs
// silent: every LoadSound fails and nothing else changes.
//
// The feeder runs at time-critical priority, so it never waits for the game thread (which would leave it
// at the game thread's priority for as long): they share no lock. The game thread hands plays to the
// mixer through its lock-free queue, prepared there (decoders opened or started again, converters
// made), and takes back and frees what the feeder has finished with once a frame (TendSound).
//
// Latency: a sound is heard after everything already queued on the device, so the feeder keeps the queue
// shallow: many 5 ms buffers, topped up to 25 ms whenever the device hands one back (its
// buffer-done event), on a time-critical thread. A play waits for the next buffer filled and then behind
// what is queued, about 25 ms, instead of behind four 23 ms buffers (up to 90 ms). Pausing takes effect
// in the next buffer filled, so it too is heard within that bound. A shallower queue was measured to
// drop out under Wine.
//
// Why waveOut and not event-driven WASAPI: the game controls only what it queues, and waveOut lets it
// queue in any size at the mixer's own format (44.1 kHz 16-bit) on every Windows and under Wine; shared
// WASAPI would need the device's mix format or the system's converter, COM, and a second path for the
// machines where it is missing — the queue depth the game chooses is the same either way.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "asset_folder.h"
#include "mixer.h"
#include "decode/sound_decode.h"
#include "windows/win_backend.h"

namespace kit::win {
namespace {

constexpr std::size_t kFramesPerBuffer = 220;  // 5.0 ms at 44.1 kHz.
constexpr int kQueuedBuffers = 5;              // Kept queued at first: 25 ms.
// Each time the device runs dry the feeder keeps one buffer more queued, up to this many (50 ms): a
// machine too busy for 25 ms trades latency for unbroken sound.
constexpr int kMostQueuedBuffers = 10;
// More buffers than are kept queued: a buffer the device has finished but not yet reported done still
// leaves the feeder one to fill.
constexpr int kBuffers = kMostQueuedBuffers + 2;
// The feeder also looks at the queue this often without a buffer-done event (an event coalesced with
// the previous one, a device that reports late).
constexpr DWORD kFeederWakeMs = 2;

struct Output {
  HWAVEOUT device = nullptr;
  HANDLE buffer_done = nullptr;  // Signalled by the device whenever a buffer finished playing.
  HANDLE thread = nullptr;
  volatile LONG stopping = 0;
  Mixer mixer{MixerParts{[](const std::string& line) { Log(line.c_str()); }}};
  std::int16_t samples[kBuffers][kFramesPerBuffer * Mixer::kChannels] = {};
  WAVEHDR headers[kBuffers] = {};
  bool started = false;  // A buffer has been queued: an empty queue from then on is a dropout.
  int dropouts = 0;      // Times the feeder found the device with nothing queued (feeder thread only).
  int target = kQueuedBuffers;  // Buffers kept queued now (feeder thread only).
};

std::unique_ptr<Output> output;

// Queues buffers until `target` are on the device. The mixer learns, for each buffer, when it is
// handed over and how many frames the device still has queued ahead of it, which is how long a sound
// started in it waits to be heard.
void TopUp(Output& out) {
  int queued = 0;
  for (const WAVEHDR& header : out.headers) queued += (header.dwFlags & WHDR_DONE) ? 0 : 1;
  if (queued == 0 && out.started) {
    ++out.dropouts;
    if (out.target < kMostQueuedBuffers) ++out.target;
  }
  for (WAVEHDR& header : out.headers) {
    if (queued >= out.target) break;
    if (!(header.dwFlags & WHDR_DONE)) continue;
    out.mixer.Mix(reinterpret_cast<std::int16_t*>(header.lpData), kFramesPerBuffer, MonotonicMicros(),
                  std::size_t(queued) * kFramesPerBuffer);
    header.dwFlags &= ~DWORD(WHDR_DONE);
    if (waveOutWrite(out.device, &header, sizeof header) != MMSYSERR_NOERROR) {
      header.dwFlags |= WHDR_DONE;  // Tried again at the next wake.
      break;
    }
    out.started = true;
    ++queued;
  }
}

DWORD WINAPI Feed(void* parameter) {
  Output& out = *static_cast<Output*>(parameter);
  while (!InterlockedCompareExchange(&out.stopping, 0, 0)) {
    TopUp(out);
    WaitForSingleObject(out.buffer_done, kFeederWakeMs);
  }
  return 0;
}

}  // namespace

void OpenAudio() {
  if (waveOutGetNumDevs() == 0) {
    Log("audio device unavailable: running silently");
    return;
  }
  auto out = std::make_unique<Output>();
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = Mixer::kChannels;
  format.nSamplesPerSec = Mixer::kRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = format.nChannels * format.wBitsPerSample / 8;
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  out->buffer_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (out->buffer_done == nullptr ||
      waveOutOpen(&out->device, WAVE_MAPPER, &format, DWORD_PTR(out->buffer_done), 0, CALLBACK_EVENT) !=
          MMSYSERR_NOERROR) {
    if (out->buffer_done != nullptr) CloseHandle(out->buffer_done);
    Log("audio device unavailable: running silently");
    return;
  }
  for (int i = 0; i < kBuffers; ++i) {
    WAVEHDR& header = out->headers[i];
    header.lpData = reinterpret_cast<LPSTR>(out->samples[i]);
    header.dwBufferLength = DWORD(sizeof out->samples[i]);
    waveOutPrepareHeader(out->device, &header, sizeof header);
    header.dwFlags |= WHDR_DONE;  // Free for the feeder to fill.
  }
  out->thread = CreateThread(nullptr, 0, Feed, out.get(), CREATE_SUSPENDED, nullptr);
  if (out->thread == nullptr) {
    for (WAVEHDR& header : out->headers) waveOutUnprepareHeader(out->device, &header, sizeof header);
    waveOutClose(out->device);
    CloseHandle(out->buffer_done);
    Log("audio thread could not start: running silently");
    return;
  }
  // Time-critical: the feeder has only the queue's 25 ms to refill it before the device runs dry.
  SetThreadPriority(out->thread, THREAD_PRIORITY_TIME_CRITICAL);
  output = std::move(out);
  ResumeThread(output->thread);
  Log("audio open: waveOut, 5 ms buffers, 25 ms queued");
}

void CloseAudio() {
  if (!output) return;
  Output& out = *output;
  InterlockedExchange(&out.stopping, 1);
  SetEvent(out.buffer_done);
  WaitForSingleObject(out.thread, INFINITE);
  CloseHandle(out.thread);
  waveOutReset(out.device);  // Hands back every queued buffer.
  for (WAVEHDR& header : out.headers) waveOutUnprepareHeader(out.device, &header, sizeof header);
  waveOutClose(out.device);
  CloseHandle(out.buffer_done);
  // How long plays waited to be heard (PlaySound to the first sample handed to the device, behind what
  // was queued), for the player's bug reports and the benchmark.
  const Mixer::Latency latency = out.mixer.PlayLatency();
  char line[192];
  snprintf(line, sizeof line,
           "sound latency: worst %.1f ms, mean %.1f ms over %d plays; %d dropouts, %.0f ms queued at the end",
           latency.worst_ms, latency.mean_ms, latency.plays, out.dropouts,
           1000.0 * double(out.target * kFramesPerBuffer) / Mixer::kRate);
  Log(line);
  output.reset();
}

void PauseAllVoices() {
  if (output) output->mixer.SetPaused(true);
}

void ResumeAllVoices() {
  if (output) output->mixer.SetPaused(false);
}

void TendSound() {
  if (output) output->mixer.Tend();
}

}  // namespace kit::win

namespace kit {

int LoadSound(const char* path, int voices) {
  using namespace win;
  if (path == nullptr) return -1;
  const std::string file = AssetPath(path);
  if (!output) {
    LogSoundWithoutOutput(file);
    return -1;
  }
  const char* why = nullptr;
  std::optional<LoadedSound> sound = LoadSoundFile(file.c_str(), &why);
  if (!sound) {
    LogAssetNotLoaded(file, why);
    return -1;
  }
  const int handle = output->mixer.AddSound(std::move(*sound), voices < 1 ? 1 : voices, &why);
  if (handle < 0) {
    LogAssetNotLoaded(file, why != nullptr ? why : "refused by the mixer");
    return -1;
  }
  output->mixer.NameSound(handle, file);
  return handle;
}

void PlaySound(int handle, PlayMode mode, bool /*fromStart*/) {
  using namespace win;
  // Every play starts its voice at the beginning.
  if (!output) return;
  output->mixer.Play(handle, mode == PlayMode::Loop, MonotonicMicros());
}

void StopSound(int handle) {
  using namespace win;
  if (!output) return;
  output->mixer.Stop(handle);
}

}  // namespace kit
