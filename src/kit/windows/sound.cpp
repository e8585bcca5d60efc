// Sounds through waveOut: every sound is loaded by the shared decoders (held whole, or decoded while it
// plays when long), the shared mixer sums the voices, and a feeder thread keeps a few short buffers queued on the device. With no output
// device the game runs silent: every LoadSound fails and nothing else changes.
#include <memory>
#include <string>
#include <utility>

#include "asset_folder.h"
#include "file_bytes.h"
#include "mixer.h"
#include "sound_decode.h"
#include "win_backend.h"

namespace kit::win {
namespace {

constexpr int kBuffers = 4;
constexpr std::size_t kFramesPerBuffer = 1024;  // About 23 ms; four queued give about 90 ms of latency.

struct Output {
  HWAVEOUT device = nullptr;
  HANDLE buffer_done = nullptr;  // Signalled by the device whenever a buffer finished playing.
  HANDLE thread = nullptr;
  volatile LONG stopping = 0;
  CRITICAL_SECTION lock;  // Guards the mixer between the game thread and the feeder.
  Mixer mixer;
  std::int16_t samples[kBuffers][kFramesPerBuffer * Mixer::kChannels] = {};
  WAVEHDR headers[kBuffers] = {};
};

std::unique_ptr<Output> output;

class Locked {
 public:
  explicit Locked(Output& out) : out_(out) { EnterCriticalSection(&out_.lock); }
  ~Locked() { LeaveCriticalSection(&out_.lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  Output& out_;
};

void Fill(Output& out, WAVEHDR& header) {
  {
    const Locked locked(out);
    out.mixer.Mix(reinterpret_cast<std::int16_t*>(header.lpData), kFramesPerBuffer);
  }
  waveOutWrite(out.device, &header, sizeof header);
}

DWORD WINAPI Feed(void* parameter) {
  Output& out = *static_cast<Output*>(parameter);
  while (!InterlockedCompareExchange(&out.stopping, 0, 0)) {
    WaitForSingleObject(out.buffer_done, 100);
    for (WAVEHDR& header : out.headers) {
      if (InterlockedCompareExchange(&out.stopping, 0, 0)) break;
      if (header.dwFlags & WHDR_DONE) Fill(out, header);
    }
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
  InitializeCriticalSection(&out->lock);
  for (int i = 0; i < kBuffers; ++i) {
    WAVEHDR& header = out->headers[i];
    header.lpData = reinterpret_cast<LPSTR>(out->samples[i]);
    header.dwBufferLength = DWORD(sizeof out->samples[i]);
    waveOutPrepareHeader(out->device, &header, sizeof header);
    header.dwFlags |= WHDR_DONE;  // Free for the feeder to fill.
  }
  out->thread = CreateThread(nullptr, 0, Feed, out.get(), 0, nullptr);
  if (out->thread == nullptr) {
    for (WAVEHDR& header : out->headers) waveOutUnprepareHeader(out->device, &header, sizeof header);
    waveOutClose(out->device);
    CloseHandle(out->buffer_done);
    DeleteCriticalSection(&out->lock);
    Log("audio thread could not start: running silently");
    return;
  }
  SetThreadPriority(out->thread, THREAD_PRIORITY_TIME_CRITICAL);
  SetEvent(out->buffer_done);  // Queue the first buffers now.
  output = std::move(out);
  Log("audio open");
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
  DeleteCriticalSection(&out.lock);
  output.reset();
}

void PauseAllVoices() {
  if (!output) return;
  const Locked locked(*output);
  output->mixer.SetPaused(true);
}

void ResumeAllVoices() {
  if (!output) return;
  const Locked locked(*output);
  output->mixer.SetPaused(false);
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
  const Locked locked(*output);
  const int handle = output->mixer.AddSound(std::move(*sound), voices < 1 ? 1 : voices, &why);
  if (handle < 0) LogAssetNotLoaded(file, why);
  return handle;
}

void PlaySound(int handle, PlayMode mode, bool /*fromStart*/) {
  using namespace win;
  // Every play starts its voice at the beginning.
  if (!output) return;
  const Locked locked(*output);
  output->mixer.Play(handle, mode == PlayMode::Loop);
}

void StopSound(int handle) {
  using namespace win;
  if (!output) return;
  const Locked locked(*output);
  output->mixer.Stop(handle);
}

}  // namespace kit
